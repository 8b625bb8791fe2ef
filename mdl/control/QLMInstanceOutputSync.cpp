/*
 * Replays edits of a graph's output list on the bridging list of an instance, matching the two by
 * position. The constructor pairs outputs with bridgings in a mirror list, then starts listening.
 * Each message about the outputs passes its edits and the mirror to mirrorIndexChanges, whose
 * three callbacks create, erase or move a bridging. Without a usable context the callbacks leave
 * the bridgings alone.
 */
#include "mdl/control/QLMInstanceOutputSync.h"

#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "mdl/content/MDLGraph.h"
#include "qlm/content/Graph.h"
#include "qlm/content/Uids.h"
#include "qlm/control/MirrorIndexChanges.h"

#include <algorithm>

namespace Dyx::MDLDataControl {

using Zelk::QLMData::Content::GraphOutput;
using Zelk::QLMData::Content::OutputBridging;

QLMInstanceOutputSync::QLMInstanceOutputSync(MDLData::Content::MDLGraphNodeImplementationQLMInstance& instance_,
                                             Zelk::QLMData::Content::Graph& graph_)
    : instance(&instance_)
    , graph(&graph_)
{
    // With 3 outputs and 2 bridgings the mirror becomes first, second, null; it has one entry per
    // output even where bridgings are missing.
    std::size_t position = 0;
    for ([[maybe_unused]] Zelk::Data::BaseObject* output : graph_.graphOutputs) {
        mirror.push_back(position < instance_.outputBridgings.size()
                             ? static_cast<OutputBridging*>(instance_.outputBridgings.at(position))
                             : nullptr);
        ++position;
    }
    // Connected only after the mirror is filled, since the handler edits that mirror and relies on
    // its positions.
    outputsListener.connect(this, &QLMInstanceOutputSync::onGraphOutputsMessage);
    graph_.graphOutputs.addListener(&outputsListener);
}

QLMInstanceOutputSync::~QLMInstanceOutputSync()
{
    // The listener is a member, so it has to leave the graph's list before it is destroyed.
    if (graph)
        graph->graphOutputs.removeListener(&outputsListener);
}

void QLMInstanceOutputSync::onGraphOutputsMessage(const Zelk::Data::DataMessage& message)
{
    if (!graph || !instance || message.object.get() != &graph->graphOutputs)
        return;
    auto& bridgings = instance->outputBridgings;
    // Undo and redo put the bridgings back themselves: then the mirror only follows.
    Zelk::Data::ModificationContext* context =
        message.context && !message.context->isReverting() ? message.context : nullptr;
    // The mirror keeps bare pointers: one is used only while the list still holds it.
    const auto positionOf = [&bridgings](const OutputBridging* bridging) {
        // Only the address is compared, so a pointer to an erased bridging is not dereferenced.
        // Callers act on positions of 0 or more, which leaves out the -1 given for null.
        return bridging ? bridgings.indexOf(bridging) : std::int64_t(-1);
    };
    Zelk::Data::mirrorIndexChanges(
        graph->graphOutputs, message.edits, mirror,
        [&](Zelk::Data::BaseObject* child) -> OutputBridging* {
            // A negative index would become a huge one in the unsigned cast, hence the lower bound
            // of 0.
            const auto index = std::size_t(std::max<std::int64_t>(graph->graphOutputs.indexOf(child), 0));
            if (context) {
                auto* bridging = new OutputBridging;
                // The bridging is not in the list yet, so its fields are set without history and
                // the insert below is the recorded step. The predicate reports uids already taken
                // by the other bridgings.
                bridging->uid.setValueWithoutHistory(Zelk::QLMData::generateUid([&bridgings](unsigned int uid) {
                    return std::any_of(bridgings.begin(), bridgings.end(), [uid](const Zelk::Data::BaseObject* other) {
                        return static_cast<const OutputBridging*>(other)->uid.value() == uid;
                    });
                }));
                bridging->identifier.setValueWithoutHistory(static_cast<GraphOutput*>(child)->identifier.value());
                bridgings.insert(*context, std::min(index, bridgings.size()), bridging);
            }
            // Looked up by position rather than taken from the branch above, so that without a
            // context the entry becomes the bridging the list already holds there.
            return index < bridgings.size() ? static_cast<OutputBridging*>(bridgings.at(index)) : nullptr;
        },
        [&](OutputBridging* bridging) {
            if (const auto position = positionOf(bridging); context && position >= 0)
                bridgings.eraseCount(*context, std::size_t(position), 1);
        },
        [&](OutputBridging* bridging, int, int to) {
            const auto position = positionOf(bridging);
            const auto last = std::int64_t(bridgings.size()) - 1;
            // The last argument is an offset, not a target: with 4 bridgings, position 1 and to 5,
            // the target is capped at 3 and the offset is 2.
            if (context && position >= 0 && last >= 0)
                bridgings.move(*context, std::size_t(position), int(std::min<std::int64_t>(to, last) - position));
        });
}

} // namespace Dyx::MDLDataControl
