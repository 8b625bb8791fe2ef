/*
 * Maintains the parameters of a QLM-graph instance from the value inputs of its graph. A map from
 * input uid to parameter name records the last known state, so a handler run can tell a renamed
 * input from a new one and find parameters whose input has gone. Each message with a live context
 * goes through all inputs, updating or adding parameters, then erases leftovers and replaces the
 * map. The static functions also work alone, on an instance or parameter given by the caller.
 */
#include "mdl/control/SyncMDLQlmInstance.h"

#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "mdl/content/MDLGraph.h"
#include "mdl/control/QLMInstanceDefaultsSync.h"
#include "qlm/content/ConstantValues.h"
#include "qlm/content/Graph.h"

#include <typeinfo>
#include <vector>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;
using Zelk::QLMData::Content::ParamInput;

namespace {

// Linear search by exact name; the first match wins, and null means that the list has no such
// parameter.
Parameter* findParameter(const Zelk::Data::ContainerList<Parameter>& list, const std::string& name)
{
    for (Zelk::Data::BaseObject* child : list)
        if (auto* parameter = static_cast<Parameter*>(child); parameter->name.value() == name)
            return parameter;
    return nullptr;
}

// The new holder has no owner until the caller stores it in a parameter. Its value is set without
// history because nothing refers to the object yet.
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
    // The flags are compared as a whole: a combination such as 0x14 matches neither 0x4 nor 0x10
    // and ends in the default case.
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
    // Both constant classes share ValueInt1, so a default that changes from one to the other does
    // not cause a new holder in updateParameterFromInput.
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

// Connectable inputs have no parameter here. An input that becomes connectable is skipped by the
// next handler run, and the parameter mapped to it is then erased.
bool isValueInput(const ParamInput& input)
{
    return !input.isConnectable.value();
}

} // namespace

SyncMDLQlmInstance::SyncMDLQlmInstance(MDLGraphNodeImplementationQLMInstance& instance_, Zelk::QLMData::Content::Graph& graph_)
    : instance(&instance_)
    , graph(&graph_)
{
    // The map has to exist before the first message, because the handler compares the inputs with
    // it.
    readMapping();
    inputsListener.connect(this, &SyncMDLQlmInstance::onInputsMessage);
    graph_.paraminputs.addListener(&inputsListener);
}

SyncMDLQlmInstance::~SyncMDLQlmInstance()
{
    if (graph)
        graph->paraminputs.removeListener(&inputsListener);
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
    // The rows store functions instead of finished holders, so a holder is created only for a name
    // that is really missing and none is left without an owner.
    const std::pair<const char*, Zelk::Data::BaseObject* (*)()> rows[] = {
        {"$tiling", [] { return makeHolder<ValueFloat1>(Zelk::Data::Vec<float, 1>{1.0f}); }},
        {"$directx_normal", [] { return makeHolder<ValueBool>(true); }},
        {"$use_physical_size", [] { return makeHolder<ValueBool>(false); }},
        {"$uvw", [] { return makeHolder<ValueFloat1>(Zelk::Data::Vec<float, 1>{0.0f}); }},
        {"$normal_mapping_path", [] { return makeHolder<ValueInt1>(Zelk::Data::Vec<int, 1>{0}); }},
    };
    for (const auto& [name, holder] : rows) {
        // Makes repeated calls harmless: a parameter already present keeps its value, and a second
        // call adds nothing.
        if (hasParameter(*instance, name))
            continue;
        auto* parameter = new Parameter;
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
    // The default takes precedence over the type: a ConstantValueFloat3 default gives a
    // ValueFloat3 whatever the type flags say. Without a usable default, type 0x200 gives a zeroed
    // ValueFloat2. The type's holder is created only in that second case, so it is always stored
    // below.
    Zelk::Data::BaseObject* holder = holderClassOf(constant) ? nullptr : holderForType(input.type.value());
    if (!holderClassOf(constant) && !holder)
        return false;
    auto* parameter = new Parameter;
    parameter->name.setValueWithoutHistory(input.identifier.value());
    if (holder)
        parameter->value.setValueWithoutHistory(holder);
    // A holder made from the type is already in place at this point, while a value taken from the
    // default is written after the append, through the context.
    instance.qlmParameters.pushBack(context, parameter);
    if (!holder)
        setParameterValueFromConstant(context, *parameter, constant);
    return true;
}

// A default that changes only its value, say from 1.0 to 2.0 in the same class, leaves the
// parameter's current value alone. A default that is empty or has no counterpart also leaves the
// holder as it is, even if the input's type has changed.
bool SyncMDLQlmInstance::updateParameterFromInput(Parameter& parameter, Zelk::Data::ModificationContext& context,
                                                  const ParamInput& input)
{
    if (parameter.name.value() != input.identifier.value())
        parameter.name.setValue(context, input.identifier.value());
    const Zelk::Data::BaseObject* constant = input.defaultValue.value();
    const std::type_info* wanted = holderClassOf(constant);
    const Zelk::Data::BaseObject* current = parameter.value.value();
    // The null test has to come first, since typeid on a dereferenced null pointer throws. typeid
    // compares the exact dynamic class of the current holder with the wanted one.
    if (wanted && (!current || typeid(*current) != *wanted))
        setParameterValueFromConstant(context, parameter, constant);
    return true;
}

// Rebuilds the map from the content alone. Value inputs without a parameter of the same name are
// left out, so the map names only parameters that exist at this moment.
void SyncMDLQlmInstance::readMapping()
{
    parameterOfInput.clear();
    if (!graph || !instance)
        return;
    for (Zelk::Data::BaseObject* child : graph->paraminputs) {
        const auto* input = static_cast<const ParamInput*>(child);
        if (isValueInput(*input) && findParameter(instance->qlmParameters, input->identifier.value()))
            parameterOfInput[input->uid.value()] = input->identifier.value();
    }
}

void SyncMDLQlmInstance::onInputsMessage(const Zelk::Data::DataMessage& message)
{
    if (!graph || !instance)
        return;
    Zelk::Data::ModificationContext* context = message.context;
    // A message without a context is handled like undo and redo: the map is read again and no
    // parameter is written.
    if (!context || context->isReverting()) {
        // Undo and redo put the parameters back themselves.
        readMapping();
        return;
    }
    // Collected apart from parameterOfInput, because the old names are needed for the lookups in
    // this loop and for the removal after it.
    std::unordered_map<unsigned int, std::string> followed;
    for (Zelk::Data::BaseObject* child : graph->paraminputs) {
        const auto* input = static_cast<const ParamInput*>(child);
        if (!isValueInput(*input))
            continue;
        const unsigned int uid = input->uid.value();
        const auto known = parameterOfInput.find(uid);
        // The uid survives a rename: if uid 7 is mapped to "a" and its identifier is now "b", the
        // parameter is found as "a", renamed to "b" by updateParameterFromInput, and recorded as
        // "b".
        Parameter* parameter = known != parameterOfInput.end() ? findParameter(instance->qlmParameters, known->second) : nullptr;
        // An input not yet mapped takes over a parameter that already bears its identifier, so no
        // second one of that name is appended.
        if (!parameter)
            parameter = findParameter(instance->qlmParameters, input->identifier.value());
        if (parameter)
            updateParameterFromInput(*parameter, *context, *input);
        else if (!addQlmParameter(*instance, *context, *input))
            continue;
        // Reached only when the input has a parameter. An input whose type and default give no
        // holder was skipped above and is tried again with the next message.
        followed[uid] = input->identifier.value();
    }
    // The parameters of inputs that left the graph (or stopped being value inputs) go.
    for (const auto& [uid, name] : parameterOfInput)
        if (!followed.contains(uid))
            if (Parameter* parameter = findParameter(instance->qlmParameters, name))
                instance->qlmParameters.erase(*context, parameter);
    // Must come after the removal loop, which finds departed inputs by comparing the old map with
    // the new one.
    parameterOfInput = std::move(followed);
}

} // namespace Dyx::MDLDataControl
