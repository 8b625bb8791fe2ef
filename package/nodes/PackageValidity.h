#pragma once
// Whether packages, graphs and new list items are valid against the built-in descriptions.

namespace Zelk::Data {
class BaseObject;
class ContainerListBase;
} // namespace Zelk::Data

namespace Zelk::QLMData::Content {
struct Graph;
struct Package;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMDataControl {

// Whether every compositing graph of the package, folders included, is valid.
bool isPackageValid(const QLMData::Content::Package& package);
// Whether every filter node of the graph names a built-in filter and has an output.
bool isGraphValid(const QLMData::Content::Graph& graph);
// Whether an item made for a list keeps the package valid: false for an invalid graph of a
// folder's content (the package's or a group's), the graphs isPackageValid judges. For a
// check as a package is read, while each graph is still in cache.
bool isContentItemValid(const Data::ContainerListBase& list, const Data::BaseObject& item);

} // namespace Zelk::QLMDataControl
