#pragma once
// Whether the graph instances of a compositing graph come back to a graph on the way.

#include <vector>

namespace Zelk::QLMData::Content {
struct Graph;
}

namespace Zelk::QLMDataControl {

// True when following the graph instances of a compositing graph, through the graphs they
// reference, comes back to a graph already on the way (the graph instances itself directly,
// A and B instance each other, or a graph it instances does): such a graph has no end and
// can be neither described nor rendered.
bool hasGraphInstanceCycle(const Zelk::QLMData::Content::Graph& graph);
// The first such cycle met: its graphs in instancing order, the first one again at the end
// (one graph twice when it instances itself); empty when there is none.
std::vector<const Zelk::QLMData::Content::Graph*> graphInstanceCycle(const Zelk::QLMData::Content::Graph& graph);

} // namespace Zelk::QLMDataControl
