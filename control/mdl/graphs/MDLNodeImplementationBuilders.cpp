/*
 * Builds the implementation objects of new MDL graph nodes while they are still detached, which is
 * why values are set and lists filled through the calls without history. Constants and MDL
 * instances take their values from the runtime and give null when an operand cannot be made. Graph
 * instances copy the interface of another graph and give an empty object, without a path, when
 * that graph cannot be read. Which operands take links is settled here too, by one rule for
 * definition parameters and by the constant's own controller for graph inputs.
 */
#include "control/mdl/graphs/MDLNodeImplementationBuilders.h"

#include "package/mdl/MDLGraph.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/nodes/MDLGraphNodeControllerInstance.h"
#include "control/mdl/parameters/MDLParameterController.h"
#include "control/mdl/parameters/OperandBuilding.h"
#include "control/mdl/parameters/OperandData.h"
#include "control/mdl/nodes/SyncMDLQlmInstance.h"
#include "mdl/wrapper/annotations/AnnotationsController.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/types/TypeMgr.h"
#include "package/content/graphs/Graph.h"

#include <algorithm>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

// "$outputsize" (9, 9), "$pixelsize" (1, 1) and "$randomseed" 0: the cooking parameters of a
// new QLM-graph instance.
void addQLMCommonParameters(MDLGraphNodeImplementationQLMInstance& instance)
{
    // Wraps a value in a named parameter and appends it, so the order of the add calls below is
    // the stored order.
    const auto add = [&instance](const char* name, Zelk::Data::BaseObject* value) {
        auto* parameter = new MDLParameter;
        parameter->name.setValueWithoutHistory(name);
        parameter->value.setValueWithoutHistory(value);
        instance.qlmCommonParameters.pushBackWithoutHistory(parameter);
    };
    auto* outputSize = new ValueInt2;
    outputSize->setValueWithoutHistory(Zelk::Data::Vec<int, 2>{9, 9});
    add("$outputsize", outputSize);
    auto* pixelSize = new ValueFloat2;
    pixelSize->setValueWithoutHistory(Zelk::Data::Vec<float, 2>{1.0f, 1.0f});
    add("$pixelsize", pixelSize);
    auto* seed = new ValueInt1;
    seed->setValueWithoutHistory(Zelk::Data::Vec<int, 1>{0});
    add("$randomseed", seed);
}

} // namespace

bool acceptsConnectionByDefault(const Zelk::IRay::AnnotationsController* annotations, const Zelk::IRay::MDLTypeBase* type,
                                bool materialLike)
{
    if (annotations) {
        if (annotations->isHidden())
            return false;
        // A missing annotation, or an argument that is not a boolean, leaves this null, and the
        // type decides instead.
        const auto visible = std::dynamic_pointer_cast<Zelk::IRay::MDLBoolean>(
            annotations->getAnnotationArgument("::zelk::base::annotations::visible_by_default(bool)", 0));
        if (visible)
            return visible->getValue();
    }
    // Tested before materialLike, so a color stays connectable beside material parameters.
    if (type && type->getName() == Zelk::IRay::toDBName("color"))
        return true;
    // With parameters material, color and float, materialLike is true: the material and the color
    // are open and the float is closed. Without the material, the float would be open.
    if (materialLike)
        return isMaterialLikeType(type);
    // A null type is not a string, so it ends up connectable here, whereas the material-like
    // branch refuses it.
    return !dynamic_cast<const Zelk::IRay::MDLTypeString*>(type);
}

MDLGraphNodeImplementationConstant* makeConstantImplementation(const std::string& typeName, const std::string& operandName,
                                                               const std::shared_ptr<Zelk::IRay::Data>& value)
{
    Zelk::IRay::Context* context = currentIRayContext();
    const auto types = context ? context->getTypeMgr() : nullptr;
    const auto factory = context ? context->getDataFactory() : nullptr;
    const auto type = types ? types->getType(typeName) : nullptr;
    // A given value wins and is used as it is; typeName matters only when a default has to be
    // created.
    const std::shared_ptr<Zelk::IRay::Data> initial = value ? value : (type && factory ? factory->createData(type) : nullptr);
    MDLOperandBase* operand = initial ? createOperand(operandName, initial, false) : nullptr;
    if (!operand)
        return nullptr;
    auto* constant = new MDLGraphNodeImplementationConstant();
    constant->operands.pushBackWithoutHistory(operand);
    // A new constant has no modifier (stored 2); one read without the element is uniform.
    constant->typeModifier.setValueWithoutHistory(storedTypeModifier(NoTypeModifier));
    return constant;
}

MDLGraphNodeImplementationMDLInstance* makeMDLInstanceImplementation(const std::string& definitionName,
                                                                     const std::shared_ptr<Zelk::IRay::Data>& value)
{
    Zelk::IRay::Context* context = currentIRayContext();
    const auto factory = context ? context->getDataFactory() : nullptr;
    if (!factory)
        return nullptr;
    // A call's arguments, else the definition's defaults.
    std::shared_ptr<Zelk::IRay::MaterialInstance> call;
    // A null value, or one that is not a call, leaves call empty, and the definition's defaults
    // are used.
    if (const auto callValue = std::dynamic_pointer_cast<Zelk::IRay::MDLCall>(value))
        call = callValue->toMaterialInstance(context);
    const Zelk::IRay::DefinitionDetails details = Zelk::IRay::DefinitionDetails::read(context, definitionName);
    // The pointer chosen here also records the origin of the values: the loop below compares it
    // with details.parameters to tell defaults from call arguments.
    const std::shared_ptr<Zelk::IRay::ElementParametersController> source =
        call && call->getParametersController() ? call->getParametersController() : details.parameters;
    // A definition that cannot be read is tolerated as long as the call brings its own parameters.
    if (!details.valid && !(call && source))
        return nullptr;
    auto instance = std::make_unique<MDLGraphNodeImplementationMDLInstance>();
    instance->path.setValueWithoutHistory(definitionName);
    const std::size_t count = source ? source->getParameterCount() : 0;
    bool materialLike = false;
    // A pass of its own, because one material-like parameter changes the rule for all the others,
    // including those before it. For (float, material) the float must already be closed when its
    // operand is built.
    for (std::size_t index = 0; index < count; ++index)
        materialLike = materialLike || isMaterialLikeType(source->getParameterType(index).get());
    for (std::size_t index = 0; index < count; ++index) {
        const std::string name = source->getParameterName(index);
        // Defaults are looked up by name, call arguments by position.
        std::shared_ptr<Zelk::IRay::Data> argument =
            source == details.parameters ? source->getDefaultValue(name) : source->getParameterValue(index);
        // A parameter without a default or argument still needs an operand, so it gets the initial
        // value of its type.
        if (!argument)
            argument = factory->createData(source->getParameterType(index));
        // Annotations come from the definition even when the values come from a call.
        const auto annotations = Zelk::IRay::AnnotationsController::createParameterAnnotations(context, definitionName, name);
        const bool accepts = acceptsConnectionByDefault(annotations.get(), source->getParameterType(index).get(), materialLike);
        MDLOperandBase* operand = argument ? createOperand(name, argument, accepts) : nullptr;
        // One parameter that cannot become an operand cancels the whole instance, since skipping
        // it would shift the operands after it against the parameter order. The unique_ptr frees
        // what was built so far.
        if (!operand)
            return nullptr;
        instance->operands.pushBackWithoutHistory(operand);
    }
    return instance.release();
}

MDLGraphNodeImplementationMDLGraphInstance* makeMDLGraphInstanceImplementation(const Zelk::Data::DataPointerBox<MDLGraph>& graph,
                                                                               const std::string& url)
{
    auto* instance = new MDLGraphNodeImplementationMDLGraphInstance();
    // A graph outside the data tree is not asked for a controller; the result is then an instance
    // with neither path nor operands.
    MDLGraphController* other = graph && graph->isInDataTree() ? MDLGraphController::sGetController(graph) : nullptr;
    if (!other)
        return instance;
    instance->path.setValueWithoutHistory(url);
    const std::vector<MDLGraphNodeController*> inputs = other->getInputNodeControllers();
    // Looks at the types the graph's input nodes put out, since an input of the graph is a node
    // with an output on the inside.
    const bool materialLike = std::any_of(inputs.begin(), inputs.end(), [](const MDLGraphNodeController* input) {
        return input && isMaterialLikeType(input->getOutputType(0).type.get());
    });
    for (const MDLGraphNodeController* input : inputs) {
        const auto* constant = dynamic_cast<const MDLGraphNodeControllerConstant*>(input);
        const auto parameter = constant ? constant->getParameterController(constant->getConstantName()) : nullptr;
        const auto value = parameter ? parameter->createIRayData() : nullptr;
        MDLOperandBase* operand = value ? createOperand(constant->getConstantName(), value, false) : nullptr;
        // An input that is not a constant, or whose value cannot be read, is left out and the rest
        // go on, unlike in makeMDLInstanceImplementation.
        if (!operand)
            continue;
        // Replaces the false given to createOperand. The constant's controller decides, because
        // the annotations of a graph input belong to the constant rather than to a definition.
        operand->metaData.acceptConnection.setValueWithoutHistory(constant->acceptsConnectionByDefault(materialLike));
        operand->metaData.isDefaultValue.setValueWithoutHistory(true);
        instance->operands.pushBackWithoutHistory(operand);
    }
    return instance;
}

MDLGraphNodeImplementationQLMInstance* makeQLMGraphInstanceImplementation(const Zelk::QLMData::Content::Graph* graph,
                                                                          const std::string& url)
{
    auto* instance = new MDLGraphNodeImplementationQLMInstance();
    if (!graph || !graph->isInDataTree())
        return instance;
    instance->path.setValueWithoutHistory(url);
    SyncMDLQlmInstance::addCommonParameters(instance, nullptr);
    addQLMCommonParameters(*instance);
    for (Zelk::Data::BaseObject* child : graph->graphOutputs) {
        // The cast is unchecked and relies on graphOutputs holding nothing but GraphOutput
        // objects; the same goes for paraminputs and ParamInput below.
        const auto* output = static_cast<const Zelk::QLMData::Content::GraphOutput*>(child);
        auto* bridging = new Zelk::QLMData::Content::OutputBridging;
        // Uid and identifier are both copied, so the bridging holds the two keys of the graph
        // output it stands for.
        bridging->uid.setValueWithoutHistory(output->uid.value());
        bridging->identifier.setValueWithoutHistory(output->identifier.value());
        instance->outputBridgings.pushBackWithoutHistory(bridging);
    }
    for (Zelk::Data::BaseObject* child : graph->paraminputs) {
        const auto* input = static_cast<const Zelk::QLMData::Content::ParamInput*>(child);
        // Inputs that cannot be connected get no bridging, so positions in inputBridgings can
        // differ from those in paraminputs. With the second of three inputs closed, the third gets
        // index 1.
        if (!input->isConnectable.value())
            continue;
        auto* bridging = new InputBridging;
        // The local name is made from the bridgings already in the list, so each one has to be
        // appended before the next name is asked for.
        bridging->localIdentifier.setValueWithoutHistory(makeInputBridgingLocalIdentifier(instance->inputBridgings).toStdString());
        bridging->identifier.setValueWithoutHistory(input->identifier.value());
        instance->inputBridgings.pushBackWithoutHistory(bridging);
    }
    return instance;
}

} // namespace Dyx::MDLDataControl
