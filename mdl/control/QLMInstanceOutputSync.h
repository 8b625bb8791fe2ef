#pragma once

#include "data/listener/Listener.h"

#include <list>

namespace Zelk::QLMData::Content {
struct Graph;
struct OutputBridging;
} // namespace Zelk::QLMData::Content

namespace Dyx::MDLData::Content {
struct MDLGraphNodeImplementationQLMInstance;
}

namespace Dyx::MDLDataControl {

// Keeps the output bridgings of a QLM-graph instance in step with its graph's outputs while
// it lives: an output added, removed or moved in the graph adds, removes or moves the
// bridging at the same position, inside the modification that changed the graph (one undo
// step with it). Undo and redo restore the bridgings themselves and are only followed.
class QLMInstanceOutputSync
{
public:
    QLMInstanceOutputSync(MDLData::Content::MDLGraphNodeImplementationQLMInstance& instance,
                          Zelk::QLMData::Content::Graph& graph);
    ~QLMInstanceOutputSync();
    QLMInstanceOutputSync(const QLMInstanceOutputSync&) = delete;
    QLMInstanceOutputSync& operator=(const QLMInstanceOutputSync&) = delete;

private:
    void onGraphOutputsMessage(const Zelk::Data::DataMessage& message);

    Zelk::Data::DataPointerBox<MDLData::Content::MDLGraphNodeImplementationQLMInstance> instance;
    Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph> graph;
    // Per graph output, in output order: the bridging at its position (null past the bridgings).
    std::list<Zelk::QLMData::Content::OutputBridging*> mirror;
    Zelk::Data::ListenerBridge<8, 152> outputsListener;
};

} // namespace Dyx::MDLDataControl
