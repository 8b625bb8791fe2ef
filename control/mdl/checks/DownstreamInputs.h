#pragma once
// The node inputs a node feeds, looking through dot nodes.

#include <string>
#include <vector>

namespace Zelk::QLMDataControl {
class BaseNodeController;
}

namespace Dyx::MDLDataControl {

class MDLGraphNodeController;

// A node input fed by a given node.
struct DownstreamInput
{
    MDLGraphNodeController* node = nullptr;
    std::string inputIdentifier;
};

// The inputs that the node feeds, looking through dot nodes: each node once (with the input
// of the first link met), in link order, dots not reported. Empty for a null node.
std::vector<DownstreamInput> getDownstreamInputs(Zelk::QLMDataControl::BaseNodeController* node);

// Every input that the node feeds, looking through dot nodes: a node fed through several of
// its inputs is reported once per input (the exporters bind each of them). Same order.
std::vector<DownstreamInput> getLinkedInputs(Zelk::QLMDataControl::BaseNodeController* node);

} // namespace Dyx::MDLDataControl
