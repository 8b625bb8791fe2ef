#pragma once
// Finds the image input of a filter node or an output bridge that must be linked and is not.

#include <QString>

#include <optional>

namespace Zelk::QLMData::Content {
struct Graph;
}

namespace Zelk::QLMDataControl {

// The first filter node of the graph that one of its outputs reads, through links, and that
// leaves an image input it reads unlinked, as "<uid> leaves the input ... of the filter ...";
// none when every input read is linked. An input whose description says what it reads
// unlinked (DescParameter::unlinked) may stay so, but for the two a value makes read: the
// curve's "input1" unless "exposecurve" is 1, the shuffle's "input2" when a channel is taken
// from it. The cook would read a zero image in its place; a node no output reads is left to
// the author's next edit. An output bridge is read whenever its output is: one without its
// "inputNodeOutput" link is named with its output.
[[nodiscard]] std::optional<QString> unlinkedInputFault(const QLMData::Content::Graph& graph);

} // namespace Zelk::QLMDataControl
