/*
 * Mirrors the outputs and inputs of an instanced graph onto the node that instances it. Attaching
 * stores the instance and its node and listens on the path; a path change rebuilds everything by
 * resolving the graph, listening to its two lists and making one record per graph output and
 * input. After that, list edits reach the two list handlers, which repair the node through the
 * message's modification, while each record listens to its own output or input. A null
 * modification means that only records change, not the node. A uid shared by a node output and its
 * bridging ties that output to the identifier of a graph output.
 */
#include "control/qlm/behaviors/SyncCompInstance.h"

#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "package/content/identifiers/Dictionary.h"
#include "package/content/Package.h"
#include "package/content/values/ParamInput.h"
#include "package/content/identifiers/Uids.h"
#include "control/qlm/behaviors/MirrorIndexChanges.h"
#include "control/qlm/connections/NodeConnections.h"
#include "control/qlm/urls/PkgUrl.h"

namespace Zelk::QLMDataControl::Behavior {

using namespace QLMData::Content;

namespace {

// Passes a null node on as null, so that a record can hand over its node pointer untested.
CompInstance* instanceOf(const CompNode* node)
{
    return node ? node->compImplementation.valueAs<CompInstance>() : nullptr;
}

// The casts are static, so the caller must name the type that the list really holds. Gives the
// first match in list order, or null.
template <class T>
T* firstWhere(const Data::ContainerListBase& list, const std::function<bool(const T&)>& test)
{
    for (Data::BaseObject* child : list)
        if (test(*static_cast<T*>(child)))
            return static_cast<T*>(child);
    return nullptr;
}

OutputBridging* bridgingWith(const CompInstance& instance, const std::string& identifier)
{
    return firstWhere<OutputBridging>(instance.outputBridgings, [&identifier](const OutputBridging& bridging) {
        return bridging.identifier.value() == identifier;
    });
}

CompOutput* nodeOutputWith(const CompNode& node, unsigned int uid)
{
    return firstWhere<CompOutput>(node.compOutputs,
                                  [uid](const CompOutput& output) { return output.uid.value() == uid; });
}

// The nodes of the graph that holds the node.
Data::ContainerListBase* siblingNodes(const CompNode& node)
{
    // Null when the node has no parent or the parent is no list; callers then leave the
    // connections alone.
    return dynamic_cast<Data::ContainerListBase*>(node.parent());
}

} // namespace

// Accepts an instance only at the end of the chain CompNode, CompImplementation, CompInstance.
// attach relies on this when it casts the grandparent to CompNode without a test.
bool SyncCompInstance::isSyncTarget(const Data::BaseObject& object)
{
    const Data::BaseObject* implementation = dynamic_cast<const CompInstance*>(&object) ? object.parent() : nullptr;
    return implementation && dynamic_cast<const CompImplementation*>(implementation) &&
           dynamic_cast<const CompNode*>(implementation->parent());
}

// Null when the resolved object is not a graph.
Data::DataPointerBox<Graph> SyncCompInstance::getGraphFromUrl(Data::BaseObject* root, const QString& url)
{
    const Data::DataPointerBox<Data::BaseObject> found = PkgUrl::resolve(root, url);
    return Data::DataPointerBox<Graph>(dynamic_cast<Graph*>(found.get()));
}

SyncCompInstance::SyncCompInstance()
{
    connect(this, &SyncCompInstance::onPathChanged);
}

SyncCompInstance::~SyncCompInstance()
{
    clear();
}

// Goes back to the state without a graph. The records are held by raw pointers, so they are
// deleted here before the lists are emptied. The instance and node pointers stay, because a later
// path change synchronizes the same instance again.
void SyncCompInstance::clear()
{
    inputsListener.reset();
    outputsListener.reset();
    for (SyncGraphOutput* record : outputRecords)
        delete record;
    for (SyncParamInput* record : inputRecords)
        delete record;
    outputRecords.clear();
    inputRecords.clear();
    graph = nullptr;
}

// The target must have passed isSyncTarget. The modification is unused: attaching builds records
// and edits nothing in the node.
void SyncCompInstance::attach(Target& target, Data::ModificationContext*)
{
    instance = &target;
    // Set before synchronize, because each output record copies this pointer when it is created.
    node = static_cast<CompNode*>(target.parent()->parent());
    target.path.addListener(this);
    synchronize(&target);
}

// Starts from clear, so it can run again at each path change without doubling records. A null
// target or an unresolved path leaves no graph and no records.
void SyncCompInstance::synchronize(Target* target)
{
    clear();
    if (!target)
        return;
    // The path is resolved from the packages list above the instance; outside such a list the
    // graph stays null.
    if (PackagesList* root = Data::findAncestor<PackagesList>(target))
        graph = getGraphFromUrl(root, QString::fromStdString(target->path.value()));
    if (!graph)
        return;
    outputsListener = std::make_unique<Data::ListenerBridge<1, 153>>();
    outputsListener->connect(this, &SyncCompInstance::onGraphOutputsChanged);
    graph->graphOutputs.addListener(outputsListener.get());
    inputsListener = std::make_unique<Data::ListenerBridge<1, 153>>();
    inputsListener->connect(this, &SyncCompInstance::onGraphInputsChanged);
    graph->paraminputs.addListener(inputsListener.get());
    // The null context keeps createOutputRecord from adding node outputs, so a graph output
    // without a bridging gets a record with uid 0.
    for (Data::BaseObject* output : graph->graphOutputs)
        outputRecords.push_back(createOutputRecord(*static_cast<GraphOutput*>(output), nullptr));
    for (Data::BaseObject* input : graph->paraminputs)
        inputRecords.push_back(createInputRecord(*static_cast<ParamInput*>(input)));
}

void SyncCompInstance::onPathChanged(const Data::DataMessage&)
{
    synchronize(instance.get());
}

void SyncCompInstance::onGraphOutputsChanged(const Data::DataMessage& message)
{
    if (!graph)
        return;
    Data::ModificationContext* context = message.context;
    // Takes a move callback too, because the node's outputs and bridgings are kept in the order of
    // the graph's outputs.
    Data::mirrorIndexChanges(
        graph->graphOutputs, message.edits, outputRecords,
        [&](Data::BaseObject* output) { return createOutputRecord(*static_cast<GraphOutput*>(output), context); },
        [&](SyncGraphOutput* record) { destroyOutputRecord(record, context); },
        [&](SyncGraphOutput* record, int from, int to) { moveOutputRecord(record, from, to, context); });
}

void SyncCompInstance::onGraphInputsChanged(const Data::DataMessage& message)
{
    if (!graph)
        return;
    Data::ModificationContext* context = message.context;
    // No move callback here: an input record has no position to keep, as connections and
    // parameters are looked up by identifier.
    Data::mirrorIndexChanges(
        graph->paraminputs, message.edits, inputRecords,
        [&](Data::BaseObject* input) { return createInputRecord(*static_cast<ParamInput*>(input)); },
        [&](SyncParamInput* record) { destroyInputRecord(record, context); });
}

// An output that already has a bridging takes over its uid and adds nothing, so connections to
// that node output stay valid. Otherwise a node output is added, but only with a modification that
// can carry the edit.
SyncCompInstance::SyncGraphOutput* SyncCompInstance::createOutputRecord(GraphOutput& output,
                                                                        Data::ModificationContext* context)
{
    auto* record = new SyncGraphOutput;
    record->identifier = output.identifier.value();
    record->channels = output.channels.value();
    record->node = node;
    output.addListener(record);
    CompInstance* target = instance.get();
    if (!target)
        return record;
    if (const OutputBridging* bridging = bridgingWith(*target, record->identifier)) {
        record->uid = bridging->uid.value();
    } else if (context && node) {
        // The node output goes in at the graph output's position: a third graph output gives index
        // 2. A negative result is raised to 0, since casting -1 to size_t would give a huge index.
        const auto index = static_cast<std::size_t>(std::max<std::int64_t>(graph->graphOutputs.indexOf(&output), 0));
        addNodeOutput(*context, record->identifier, record->channels, index);
        // addNodeOutput does not hand back the uid, so it is read from the bridging just inserted.
        const OutputBridging* added = nullptr;
        for (Data::BaseObject* child : target->outputBridgings)
            if (static_cast<OutputBridging*>(child)->identifier.value() == record->identifier)
                added = static_cast<OutputBridging*>(child);
        if (added)
            record->uid = added->uid.value();
    }
    return record;
}

// Needs both node and instance to be set. It adds a CompOutput and an OutputBridging with the same
// uid at the same index of their lists; moveOutputRecord depends on the two lists running
// parallel.
bool SyncCompInstance::addNodeOutput(Data::ModificationContext& context, const std::string& identifier,
                                     unsigned int channels, std::size_t index)
{
    CompNode& target = *node;
    auto* output = new CompOutput;
    // Set without history because the object is in no list yet; the insert through the context is
    // the step that counts.
    output->comptype.setValueWithoutHistory(channels);
    const auto* outputs = QLMData::Dictionary<CompNodeOutputList>::get(target.compOutputs);
    // The uid has to be free only among this node's outputs, since a connection names the node and
    // the output together.
    const unsigned int uid =
        QLMData::generateUid([outputs](unsigned int candidate) { return outputs->contains(candidate); });
    output->uid.setValueWithoutHistory(uid);
    target.compOutputs.insert(context, index, output);
    auto* bridging = new OutputBridging;
    bridging->uid.setValueWithoutHistory(uid);
    bridging->identifier.setValueWithoutHistory(identifier);
    instance->outputBridgings.insert(context, index, bridging);
    return true;
}

// Without a modification only the record goes. With one, the connections that read this output are
// removed first, then the bridging and the node output, so no connection is left naming a missing
// output.
void SyncCompInstance::destroyOutputRecord(SyncGraphOutput* record, Data::ModificationContext* context)
{
    if (context && node) {
        const unsigned int nodeUid = node->uid.value();
        if (Data::ContainerListBase* nodes = siblingNodes(*node)) {
            // getNodeInputInfos returns a vector of its own, so removing connections does not
            // disturb the inner loop.
            for (Data::BaseObject* child : *nodes)
                for (Connection* connection : getNodeInputInfos(static_cast<CompNode*>(child)))
                    if (connection->connRef.value() == nodeUid && connection->connRefOutput.value() == record->uid)
                        removeConnection(*context, connection);
        }
        removeNodeOutput(*context, record->identifier);
    }
    delete record;
}

// A bridging that is not there counts as success, as nothing is left to remove.
bool SyncCompInstance::removeNodeOutput(Data::ModificationContext& context, const std::string& identifier)
{
    CompInstance* target = instance.get();
    OutputBridging* bridging = target ? bridgingWith(*target, identifier) : nullptr;
    if (!bridging)
        return true;
    // Read before the erase: the bridging must not be used after it, and the node output can be
    // found only by this uid.
    const unsigned int uid = bridging->uid.value();
    target->outputBridgings.erase(context, bridging);
    if (CompOutput* output = nodeOutputWith(*node, uid))
        node->compOutputs.erase(context, output);
    return true;
}

void SyncCompInstance::moveOutputRecord(SyncGraphOutput* record, int from, int to, Data::ModificationContext* context)
{
    CompInstance* target = instance.get();
    if (!context || !target || !node)
        return;
    auto* bridging = static_cast<OutputBridging*>(target->outputBridgings.at(static_cast<std::size_t>(from)));
    // The bridging at the old index must belong to this record. When it does not, nothing moves,
    // as otherwise another output would change place.
    if (!bridging || bridging->identifier.value() != record->identifier)
        return;
    // The list takes a distance, not a target index: from 3 to 1 gives -2. Both lists move by the
    // same distance and stay parallel.
    target->outputBridgings.move(*context, static_cast<std::size_t>(from), to - from);
    node->compOutputs.move(*context, static_cast<std::size_t>(from), to - from);
}

SyncCompInstance::SyncParamInput* SyncCompInstance::createInputRecord(ParamInput& input)
{
    auto* record = new SyncParamInput;
    record->identifier = input.identifier.value();
    record->connectable = input.isConnectable.value();
    input.addListener(record);
    return record;
}

// The cached flag decides what goes: the node's connection for a connectable input, the instance's
// parameter for another one. Without a modification both stay and only the record is deleted.
void SyncCompInstance::destroyInputRecord(SyncParamInput* record, Data::ModificationContext* context)
{
    CompInstance* target = instance.get();
    if (context && node && target) {
        if (record->connectable) {
            for (Connection* connection : getNodeInputInfos(node.get())) {
                if (connection->identifier.value() == record->identifier) {
                    removeConnection(*context, connection);
                    break;
                }
            }
        } else if (Parameter* parameter = firstWhere<Parameter>(target->parameters, [record](const Parameter& p) {
                       return p.name.value() == record->identifier;
                   })) {
            target->parameters.erase(*context, parameter);
        }
    }
    delete record;
}

SyncCompInstance::SyncGraphOutput::SyncGraphOutput()
{
    connect(this, &SyncGraphOutput::onOutputChanged);
}

// Finds what changed by comparing the output with the values cached in the record.
void SyncCompInstance::SyncGraphOutput::onOutputChanged(const Data::DataMessage& message)
{
    auto* output = dynamic_cast<GraphOutput*>(message.object.get());
    CompInstance* target = instanceOf(node.get());
    Data::ModificationContext* context = message.context;
    // Returning here leaves the cached values as they were, so a later message with a modification
    // still sees the difference.
    if (!output || !target || !context)
        return;
    if (output->identifier.value() != identifier) {
        const std::string newIdentifier = output->identifier.value();
        // The bridging is found by uid, not by name, so the rename leaves the node output and its
        // connections alone.
        for (Data::BaseObject* child : target->outputBridgings) {
            auto* bridging = static_cast<OutputBridging*>(child);
            if (bridging->uid.value() == uid)
                bridging->identifier.setValue(*context, newIdentifier);
        }
        for (Data::BaseObject* child : target->outputBridgings) {
            auto* bridging = static_cast<OutputBridging*>(child);
            // Another bridging may already carry the new name. If uid 4 is renamed to "b" while
            // uid 9 is already "b", uid 9 is removed and its readers are sent to uid 4.
            if (bridging->uid.value() != uid && bridging->identifier.value() == newIdentifier) {
                // This erases from the list being walked, so the loop must end right after it.
                replaceClashingOutput(*bridging, *context);
                break;
            }
        }
    }
    if (output->channels.value() != channels)
        if (CompOutput* nodeOutput = nodeOutputWith(*node, uid))
            nodeOutput->comptype.setValue(*context, output->channels.value());
    // Stored last, because the tests above need the old values.
    identifier = output->identifier.value();
    channels = output->channels.value();
}

// Redirects each sibling connection that reads the clashing output to this record's uid, then
// erases the clashing bridging and its node output. The reference is not to be used after the
// erase.
void SyncCompInstance::SyncGraphOutput::replaceClashingOutput(OutputBridging& bridging,
                                                              Data::ModificationContext& context)
{
    const unsigned int staleUid = bridging.uid.value();
    const unsigned int nodeUid = node->uid.value();
    if (Data::ContainerListBase* nodes = siblingNodes(*node)) {
        for (Data::BaseObject* child : *nodes) {
            auto* sibling = static_cast<CompNode*>(child);
            // Walks both lists directly, because getNodeInputInfos would leave out a regular
            // connection that has a GUI connection for the same input.
            for (Data::ContainerListBase* list : {static_cast<Data::ContainerListBase*>(&sibling->connections),
                                                  static_cast<Data::ContainerListBase*>(&sibling->guiConnections)}) {
                for (Data::BaseObject* entry : *list) {
                    auto* connection = static_cast<Connection*>(entry);
                    if (connection->connRef.value() == nodeUid && connection->connRefOutput.value() == staleUid)
                        connection->connRefOutput.setValue(context, uid);
                }
            }
        }
    }
    CompInstance* target = instanceOf(node.get());
    target->outputBridgings.erase(context, &bridging);
    if (CompOutput* output = nodeOutputWith(*node, staleUid))
        node->compOutputs.erase(context, output);
}

SyncCompInstance::SyncParamInput::SyncParamInput()
{
    connect(this, &SyncParamInput::onInputChanged);
}

// Keeps the cached name and kind current, since destroyInputRecord works from them alone.
void SyncCompInstance::SyncParamInput::onInputChanged(const Data::DataMessage& message)
{
    if (const auto* input = dynamic_cast<const ParamInput*>(message.object.get())) {
        identifier = input->identifier.value();
        connectable = input->isConnectable.value();
    }
}

} // namespace Zelk::QLMDataControl::Behavior
