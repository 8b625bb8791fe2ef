#pragma once
// Whether packages, graphs and new list items are valid against the built-in descriptions,
// and what makes one invalid.

#include <QString>

#include <optional>

namespace Zelk::Data {
class BaseObject;
class ContainerListBase;
} // namespace Zelk::Data

namespace Zelk::QLMData::Content {
struct Function;
struct Graph;
struct Package;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMDataControl {

// What makes the first invalid compositing graph or package function of the package invalid,
// folders included; none when every one is valid.
[[nodiscard]] std::optional<QString> packageFault(const QLMData::Content::Package& package);
// Two elements of one folder with one identifier, which a URL cannot tell apart (an export
// would take the first, another rename them, so that one name stood for two materials), named
// by their kinds and path; none when every identifier of a folder is its own.
[[nodiscard]] std::optional<QString> identifierClash(const QLMData::Content::Package& package);
// What makes the graph invalid: a filter node that names no built-in filter (with the nearest
// names of built-in filters) or has no output, or a slip compGraphReadFault finds, as a line
// naming the graph (its path: folder, "" or ending in "/", and identifier) and the node;
// none when the graph is valid.
[[nodiscard]] std::optional<QString> graphFault(const QLMData::Content::Graph& graph, const QString& folder);
// What makes the function graph of a package function invalid (funcGraphReadFault), as a
// line naming the function by its path ("Function '<folder><identifier>': "); none when it
// is valid or its body is no function graph.
[[nodiscard]] std::optional<QString> functionFault(const QLMData::Content::Function& function, const QString& folder);
// What keeps a compositing graph of the package from rendering as written, as a line naming
// the graph by its path and the node: an image input a filter node reads and nothing is linked
// into (unlinkedInputFault), an instance's value or output bridging its graph does not take
// (instancesFault), a gradient or curve cell without a value its set does not default
// (missingCellValueFault); none when there is none. No fault of reading, since a package being
// written holds nodes it links later and graphs it instances later: an action that renders
// refuses it, where the cook would read zeros or defaults.
[[nodiscard]] std::optional<QString> renderedGraphFault(const QLMData::Content::Package& package);
// Whether an item made for a list keeps the package valid: false for an invalid graph or
// function of a folder's content (the package's or a group's), the items packageFault judges. For a
// check as a package is read, while each graph is still in cache.
bool isContentItemValid(const Data::ContainerListBase& list, const Data::BaseObject& item);

} // namespace Zelk::QLMDataControl
