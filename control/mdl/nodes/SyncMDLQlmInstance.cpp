#include "control/mdl/nodes/SyncMDLQlmInstance.h"

#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "package/mdl/MDLGraph.h"
#include "control/mdl/parameters/OperandBuilding.h"
#include "control/mdl/nodes/QLMInstanceDefaultsSync.h"
#include "package/content/values/ConstantValues.h"
#include "package/content/graphs/Graph.h"
#include "package/content/graphs/Node.h"
#include "package/content/identifiers/Uids.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;
using Zelk::QLMData::Content::Connection;
using Zelk::QLMData::Content::GraphOutput;
using Zelk::QLMData::Content::OutputBridging;
using Zelk::QLMData::Content::ParamInput;

namespace {

// The first child of the list that matches.
template <class T, class List, class Matches>
T* findChild(const List& list, Matches matches)
{
    for (Zelk::Data::BaseObject* child : list)
        if (auto* item = static_cast<T*>(child); matches(*item))
            return item;
    return nullptr;
}

MDLParameter* findParameter(const Zelk::Data::ContainerList<MDLParameter>& list, const std::string& name)
{
    return findChild<MDLParameter>(list, [&name](const MDLParameter& parameter) { return parameter.name.value() == name; });
}

template <class Holder, class T>
Zelk::Data::BaseObject* makeHolder(const T& value)
{
    auto* holder = new Holder;
    holder->setValueWithoutHistory(value);
    return holder;
}

// The holder of an input type (exact flags); null for any other type.
Zelk::Data::BaseObject* holderForType(unsigned int type)
{
    switch (type) {
    case 0x4:
        return makeHolder<ValueBool>(false);
    case 0x10:
        return makeHolder<ValueInt1>(Zelk::Data::Vec<int, 1>{});
    case 0x20:
        return makeHolder<ValueInt2>(Zelk::Data::Vec<int, 2>{});
    case 0x40:
        return makeHolder<ValueInt3>(Zelk::Data::Vec<int, 3>{});
    case 0x80:
        return makeHolder<ValueInt4>(Zelk::Data::Vec<int, 4>{});
    case 0x100:
        return makeHolder<ValueFloat1>(Zelk::Data::Vec<float, 1>{});
    case 0x200:
        return makeHolder<ValueFloat2>(Zelk::Data::Vec<float, 2>{});
    case 0x400:
        return makeHolder<ValueFloat3>(Zelk::Data::Vec<float, 3>{});
    case 0x800:
        return makeHolder<ValueFloat4>(Zelk::Data::Vec<float, 4>{});
    case 0x4000:
        return makeHolder<ValueString>(std::string());
    default:
        return nullptr;
    }
}

// The holder class a default asks for; null for an empty default or one without counterpart.
const std::type_info* holderClassOf(const Zelk::Data::BaseObject* constant)
{
    namespace QLM = Zelk::QLMData::Content;
    if (!constant)
        return nullptr;
    if (dynamic_cast<const QLM::ConstantValueBool*>(constant))
        return &typeid(ValueBool);
    if (dynamic_cast<const QLM::ConstantValueInt32*>(constant) || dynamic_cast<const QLM::ConstantValueInt1*>(constant))
        return &typeid(ValueInt1);
    if (dynamic_cast<const QLM::ConstantValueInt2*>(constant))
        return &typeid(ValueInt2);
    if (dynamic_cast<const QLM::ConstantValueInt3*>(constant))
        return &typeid(ValueInt3);
    if (dynamic_cast<const QLM::ConstantValueInt4*>(constant))
        return &typeid(ValueInt4);
    if (dynamic_cast<const QLM::ConstantValueFloat1*>(constant))
        return &typeid(ValueFloat1);
    if (dynamic_cast<const QLM::ConstantValueFloat2*>(constant))
        return &typeid(ValueFloat2);
    if (dynamic_cast<const QLM::ConstantValueFloat3*>(constant))
        return &typeid(ValueFloat3);
    if (dynamic_cast<const QLM::ConstantValueFloat4*>(constant))
        return &typeid(ValueFloat4);
    if (dynamic_cast<const QLM::ConstantValueString*>(constant))
        return &typeid(ValueString);
    return nullptr;
}

bool isValueInput(const ParamInput& input)
{
    return !input.isConnectable.value();
}

InputBridging* findBridging(const Zelk::Data::ContainerList<InputBridging>& list, const std::string& identifier)
{
    return findChild<InputBridging>(list, [&](const InputBridging& bridging) { return bridging.identifier.value() == identifier; });
}

InputBridging* findLocalBridging(const Zelk::Data::ContainerList<InputBridging>& list, const std::string& localIdentifier)
{
    return findChild<InputBridging>(
        list, [&](const InputBridging& bridging) { return bridging.localIdentifier.value() == localIdentifier; });
}

OutputBridging* findOutputBridging(const Zelk::QLMData::Content::OutputBridgings& list, const std::string& identifier)
{
    return findChild<OutputBridging>(list, [&](const OutputBridging& bridging) { return bridging.identifier.value() == identifier; });
}

OutputBridging* findOutputBridgingByUid(const Zelk::QLMData::Content::OutputBridgings& list, unsigned int uid)
{
    return findChild<OutputBridging>(list, [uid](const OutputBridging& bridging) { return bridging.uid.value() == uid; });
}

// Moves the followed children to the front of the list, in the given order; the others
// keep their order after them.
void orderLike(Zelk::Data::ContainerListBase& list, Zelk::Data::ModificationContext& context,
               const std::vector<Zelk::Data::BaseObject*>& order)
{
    for (std::size_t wanted = 0; wanted < order.size(); ++wanted) {
        const std::int64_t current = list.indexOf(order[wanted]);
        if (current >= 0 && std::size_t(current) != wanted)
            list.move(context, std::size_t(current), int(std::int64_t(wanted) - current));
    }
}

} // namespace

SyncMDLQlmInstance::SyncMDLQlmInstance(MDLGraphNodeImplementationQLMInstance& instance_, Zelk::QLMData::Content::Graph& graph_)
    : instance(&instance_)
    , graph(&graph_)
{
    readMapping();
    inputsListener.connect(this, &SyncMDLQlmInstance::onGraphMessage);
    graph_.paraminputs.addListener(&inputsListener);
    outputsListener.connect(this, &SyncMDLQlmInstance::onGraphMessage);
    graph_.graphOutputs.addListener(&outputsListener);
}

SyncMDLQlmInstance::~SyncMDLQlmInstance()
{
    if (graph) {
        graph->graphOutputs.removeListener(&outputsListener);
        graph->paraminputs.removeListener(&inputsListener);
    }
}

bool SyncMDLQlmInstance::isQlmInstance(const Zelk::Data::BaseObject* object)
{
    return dynamic_cast<const MDLGraphNodeImplementationQLMInstance*>(object) != nullptr;
}

bool SyncMDLQlmInstance::hasParameter(const MDLGraphNodeImplementationQLMInstance& instance, const std::string& name)
{
    return findParameter(instance.parameters, name) != nullptr;
}

bool SyncMDLQlmInstance::addCommonParameters(Zelk::Data::BaseObject* object, Zelk::Data::ModificationContext* context)
{
    auto* instance = dynamic_cast<MDLGraphNodeImplementationQLMInstance*>(object);
    if (!instance)
        return false;
    const std::pair<const char*, Zelk::Data::BaseObject* (*)()> rows[] = {
        {"$tiling", [] { return makeHolder<ValueFloat1>(Zelk::Data::Vec<float, 1>{1.0f}); }},
        {"$directx_normal", [] { return makeHolder<ValueBool>(true); }},
        {"$use_physical_size", [] { return makeHolder<ValueBool>(false); }},
        {"$uvw", [] { return makeHolder<ValueFloat1>(Zelk::Data::Vec<float, 1>{0.0f}); }},
        {"$normal_mapping_path", [] { return makeHolder<ValueInt1>(Zelk::Data::Vec<int, 1>{0}); }},
    };
    for (const auto& [name, holder] : rows) {
        if (hasParameter(*instance, name))
            continue;
        auto* parameter = new MDLParameter;
        parameter->name.setValueWithoutHistory(name);
        parameter->value.setValueWithoutHistory(holder());
        if (context)
            instance->parameters.pushBack(*context, parameter);
        else
            instance->parameters.pushBackWithoutHistory(parameter);
    }
    return true;
}

bool SyncMDLQlmInstance::addQlmParameter(MDLGraphNodeImplementationQLMInstance& instance, Zelk::Data::ModificationContext& context,
                                         const ParamInput& input)
{
    const Zelk::Data::BaseObject* constant = input.defaultValue.value();
    Zelk::Data::BaseObject* holder = holderClassOf(constant) ? nullptr : holderForType(input.type.value());
    if (!holderClassOf(constant) && !holder)
        return false;
    auto* parameter = new MDLParameter;
    parameter->name.setValueWithoutHistory(input.identifier.value());
    // The instance has not set the input: its parameter holds the graph's default and follows it.
    parameter->isDefaultValue.setValueWithoutHistory(true);
    if (holder)
        parameter->value.setValueWithoutHistory(holder);
    instance.qlmParameters.pushBack(context, parameter);
    // A constant of a holder class has an MDL counterpart: its value is always taken.
    if (!holder)
        (void)setParameterValueFromConstant(context, *parameter, constant);
    return true;
}

bool SyncMDLQlmInstance::updateParameterFromInput(MDLParameter& parameter, Zelk::Data::ModificationContext& context,
                                                  const ParamInput& input)
{
    if (parameter.name.value() != input.identifier.value())
        parameter.name.setValue(context, input.identifier.value());
    const Zelk::Data::BaseObject* constant = input.defaultValue.value();
    const std::type_info* wanted = holderClassOf(constant);
    const Zelk::Data::BaseObject* current = parameter.value.value();
    // A constant of a holder class has an MDL counterpart: its value is always taken.
    if (wanted && (!current || typeid(*current) != *wanted))
        (void)setParameterValueFromConstant(context, parameter, constant);
    return true;
}

void SyncMDLQlmInstance::readMapping()
{
    parameterOfInput.clear();
    bridgingOfInput.clear();
    bridgingOfOutput.clear();
    connectableOfInput.clear();
    unpairedInputs.clear();
    if (!graph || !instance)
        return;
    for (Zelk::Data::BaseObject* child : graph->paraminputs) {
        const auto* input = static_cast<const ParamInput*>(child);
        connectableOfInput[input->uid.value()] = !isValueInput(*input);
        if (isValueInput(*input)) {
            if (findParameter(instance->qlmParameters, input->identifier.value()))
                parameterOfInput[input->uid.value()] = input->identifier.value();
        } else if (const InputBridging* bridging = findBridging(instance->inputBridgings, input->identifier.value())) {
            bridgingOfInput[input->uid.value()] = bridging->localIdentifier.value();
        }
    }
    for (Zelk::Data::BaseObject* child : graph->graphOutputs) {
        const auto* output = static_cast<const GraphOutput*>(child);
        if (const OutputBridging* bridging = findOutputBridging(instance->outputBridgings, output->identifier.value()))
            bridgingOfOutput[output->uid.value()] = bridging->uid.value();
    }
}

void SyncMDLQlmInstance::onGraphMessage(const Zelk::Data::DataMessage& message)
{
    if (!graph || !instance)
        return;
    Zelk::Data::ModificationContext* context = message.context;
    if (!context || context->isReverting()) {
        // Undo and redo put the instance back themselves.
        readMapping();
        return;
    }
    if (message.object.get() == &graph->graphOutputs) {
        followOutputs(*context);
        return;
    }
    noteSwitchedInputs();
    followValueInputs(*context);
    followConnectableInputs(*context);
}

void SyncMDLQlmInstance::noteSwitchedInputs()
{
    std::unordered_map<unsigned int, bool> seen;
    for (Zelk::Data::BaseObject* child : graph->paraminputs) {
        const auto* input = static_cast<const ParamInput*>(child);
        const unsigned int uid = input->uid.value();
        const bool connectable = !isValueInput(*input);
        seen[uid] = connectable;
        const auto known = connectableOfInput.find(uid);
        if (known == connectableOfInput.end() || known->second == connectable)
            continue;
        (connectable ? parameterOfInput : bridgingOfInput).erase(uid);
        unpairedInputs.insert(uid);
    }
    std::erase_if(unpairedInputs, [&seen](unsigned int uid) { return !seen.contains(uid); });
    connectableOfInput = std::move(seen);
}

void SyncMDLQlmInstance::followValueInputs(Zelk::Data::ModificationContext& context)
{
    std::unordered_map<unsigned int, std::string> followed;
    std::vector<Zelk::Data::BaseObject*> order;
    for (Zelk::Data::BaseObject* child : graph->paraminputs) {
        const auto* input = static_cast<const ParamInput*>(child);
        if (!isValueInput(*input))
            continue;
        const unsigned int uid = input->uid.value();
        const auto known = parameterOfInput.find(uid);
        MDLParameter* parameter = known != parameterOfInput.end() ? findParameter(instance->qlmParameters, known->second) : nullptr;
        if (!parameter)
            parameter = findParameter(instance->qlmParameters, input->identifier.value());
        if (parameter) {
            updateParameterFromInput(*parameter, context, *input);
            // A parameter the user has not set follows the input's default; one without an MDL
            // counterpart (none, a lone float) leaves the parameter's value as it is.
            if (parameter->isDefaultValue.value())
                (void)setParameterValueFromConstant(context, *parameter, input->defaultValue.value());
        } else if (unpairedInputs.contains(uid) || !addQlmParameter(*instance, context, *input))
            continue;
        followed[uid] = input->identifier.value();
        order.push_back(findParameter(instance->qlmParameters, input->identifier.value()));
    }
    // The parameters of inputs that left the graph (or stopped being value inputs) go.
    for (const auto& [uid, name] : parameterOfInput)
        if (!followed.contains(uid))
            if (MDLParameter* parameter = findParameter(instance->qlmParameters, name))
                instance->qlmParameters.erase(context, parameter);
    orderLike(instance->qlmParameters, context, order);
    parameterOfInput = std::move(followed);
}

void SyncMDLQlmInstance::followConnectableInputs(Zelk::Data::ModificationContext& context)
{
    auto& bridgings = instance->inputBridgings;
    std::unordered_map<unsigned int, std::string> followed;
    std::vector<Zelk::Data::BaseObject*> order;
    for (Zelk::Data::BaseObject* child : graph->paraminputs) {
        const auto* input = static_cast<const ParamInput*>(child);
        if (isValueInput(*input))
            continue;
        const unsigned int uid = input->uid.value();
        const auto known = bridgingOfInput.find(uid);
        InputBridging* bridging = known != bridgingOfInput.end() ? findLocalBridging(bridgings, known->second) : nullptr;
        if (!bridging)
            bridging = findBridging(bridgings, input->identifier.value());
        if (!bridging && unpairedInputs.contains(uid))
            continue;
        if (!bridging) {
            bridging = new InputBridging;
            bridging->localIdentifier.setValueWithoutHistory(makeInputBridgingLocalIdentifier(instance->inputBridgings).toStdString());
            bridging->identifier.setValueWithoutHistory(input->identifier.value());
            bridgings.pushBack(context, bridging);
        } else if (bridging->identifier.value() != input->identifier.value()) {
            bridging->identifier.setValue(context, input->identifier.value());
        }
        followed[uid] = bridging->localIdentifier.value();
        order.push_back(bridging);
    }
    // The bridgings of inputs that left the graph go, with the links into their connectors.
    for (const auto& [uid, local] : bridgingOfInput)
        if (!followed.contains(uid))
            if (InputBridging* bridging = findLocalBridging(bridgings, local)) {
                eraseLinksOfInput(context, local);
                bridgings.erase(context, bridging);
            }
    orderLike(bridgings, context, order);
    bridgingOfInput = std::move(followed);
}

void SyncMDLQlmInstance::followOutputs(Zelk::Data::ModificationContext& context)
{
    auto& bridgings = instance->outputBridgings;
    std::unordered_map<unsigned int, unsigned int> followed;
    std::vector<Zelk::Data::BaseObject*> order;
    std::size_t position = 0;
    for (Zelk::Data::BaseObject* child : graph->graphOutputs) {
        const auto* output = static_cast<const GraphOutput*>(child);
        const auto known = bridgingOfOutput.find(output->uid.value());
        OutputBridging* bridging = known != bridgingOfOutput.end() ? findOutputBridgingByUid(bridgings, known->second) : nullptr;
        if (!bridging)
            bridging = findOutputBridging(bridgings, output->identifier.value());
        if (!bridging) {
            bridging = new OutputBridging;
            bridging->uid.setValueWithoutHistory(Zelk::QLMData::generateUid([&bridgings](unsigned int uid) {
                return findOutputBridgingByUid(bridgings, uid) != nullptr;
            }));
            bridging->identifier.setValueWithoutHistory(output->identifier.value());
            bridgings.insert(context, std::min(position, bridgings.size()), bridging);
        } else if (bridging->identifier.value() != output->identifier.value()) {
            bridging->identifier.setValue(context, output->identifier.value());
        }
        followed[output->uid.value()] = bridging->uid.value();
        order.push_back(bridging);
        ++position;
    }
    for (const auto& [uid, bridgingUid] : bridgingOfOutput)
        if (!followed.contains(uid))
            if (OutputBridging* bridging = findOutputBridgingByUid(bridgings, bridgingUid)) {
                eraseLinksOfOutput(context, bridgingUid);
                bridgings.erase(context, bridging);
            }
    orderLike(bridgings, context, order);
    bridgingOfOutput = std::move(followed);
}

void SyncMDLQlmInstance::eraseLinksOfInput(Zelk::Data::ModificationContext& context, const std::string& localIdentifier)
{
    auto* node = Zelk::Data::findAncestor<MDLGraphNode>(instance.get());
    if (!node)
        return;
    std::vector<Zelk::Data::BaseObject*> doomed;
    for (Zelk::Data::BaseObject* child : node->connections)
        if (static_cast<const Connection*>(child)->identifier.value() == localIdentifier)
            doomed.push_back(child);
    for (Zelk::Data::BaseObject* connection : doomed)
        node->connections.erase(context, static_cast<Connection*>(connection));
}

void SyncMDLQlmInstance::eraseLinksOfOutput(Zelk::Data::ModificationContext& context, unsigned int bridgingUid)
{
    const auto* node = Zelk::Data::findAncestor<MDLGraphNode>(instance.get());
    auto* mdlGraph = node ? Zelk::Data::findAncestor<MDLGraph>(node) : nullptr;
    if (!mdlGraph)
        return;
    for (Zelk::Data::BaseObject* child : mdlGraph->nodes) {
        auto* other = static_cast<MDLGraphNode*>(child);
        std::vector<Connection*> doomed;
        for (Zelk::Data::BaseObject* entry : other->connections) {
            auto* connection = static_cast<Connection*>(entry);
            if (connection->connRef.value() == node->uid.value() && connection->connRefOutput.value() == bridgingUid)
                doomed.push_back(connection);
        }
        for (Connection* connection : doomed)
            other->connections.erase(context, connection);
    }
}

} // namespace Dyx::MDLDataControl
