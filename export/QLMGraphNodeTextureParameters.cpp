/*
 * Carries the texture settings of a graph instance node over to the records of its rendered
 * outputs. applyNodeParameters ties the two halves together: read collects the settings from the
 * node once, then applyTo pushes the same set into each record. The scale needs the physical size
 * as well, which comes from the caller and not from the node. A coordinate delivered to the node
 * passes through coordinateFrom, so the settings hold either a usable coordinate call or none.
 */
#include "export/QLMGraphNodeTextureParameters.h"

#include "export/IRayFunction.h"
#include "export/MDLGraphNodeEvaluatorBase.h"
#include "export/QLMGraphOutputData.h"

#include "package/mdl/MDLGraph.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/instances/FunctionCall.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/MDLNames.h"
#include "mdl/wrapper/types/MDLType.h"

#include <algorithm>

namespace Dyx::MDLDataEvaluation {

using namespace MDLData::Content;

// The remaining settings take their defaults in the class; the normal lookup starts here, so a
// node without "$normal_mapping_path" still gives its normal outputs a valid definition name.
QLMGraphNodeTextureParameters::QLMGraphNodeTextureParameters()
    : normalFunction(Zelk::IRay::MDLNames::tangentSpaceNormalTexture)
{
}

bool QLMGraphNodeTextureParameters::isTextureCoordinate(Zelk::IRay::Context* context,
                                                        const std::shared_ptr<Zelk::IRay::Data>& value)
{
    // Stays null for a null value or one that is neither a call nor a struct, and the answer is
    // then false.
    std::shared_ptr<Zelk::IRay::MDLTypeBase> type;
    if (const auto* call = dynamic_cast<const Zelk::IRay::MDLCall*>(value.get())) {
        const auto definition = call->getFunctionDefinition(context);
        // A call is judged by what its definition returns, read by database name; a call whose
        // definition is not found counts as no coordinate.
        type = definition ? Zelk::IRay::DefinitionDetails::read(context, definition->getDBName()).returnType : nullptr;
    } else if (dynamic_cast<const Zelk::IRay::MDLStruct*>(value.get())) {
        type = value->getType();
    }
    return type && type->getName() == Zelk::IRay::MDLNames::textureCoordinateInfo;
}

std::shared_ptr<IRayTransformCoordinate> QLMGraphNodeTextureParameters::coordinateFrom(
    Zelk::IRay::Context* context, const std::shared_ptr<Zelk::IRay::Data>& value)
{
    if (!isTextureCoordinate(context, value))
        return nullptr;
    // Past the type check only a call or a struct is left. The call is wrapped under its own name,
    // the text of the call value, so no second call is made for it.
    if (const auto* call = dynamic_cast<const Zelk::IRay::MDLCall*>(value.get())) {
        const auto definition = call->getFunctionDefinition(context);
        return definition ? IRayTransformCoordinate::create(
                                context, Zelk::IRay::FunctionCall::createNamed(context, call->getText(), definition))
                          : nullptr;
    }
    if (const auto* structure = dynamic_cast<const Zelk::IRay::MDLStruct*>(value.get()))
        return createTextureCoordinateInfo(context, *structure);
    return nullptr;
}

QLMGraphNodeTextureParameters QLMGraphNodeTextureParameters::read(const MDLGraphNodeEvaluatorBase& evaluator)
{
    QLMGraphNodeTextureParameters settings;
    const auto& node = evaluator.getNode();
    if (!node || !node->isInDataTree())
        return settings;
    const auto* instance = node->implementation.valueAs<MDLGraphNodeImplementationQLMInstance>();
    if (!instance)
        return settings;

    // Parameters without a value are skipped. Should a name occur twice, the later entry
    // overwrites the earlier one.
    for (std::size_t index = 0; index < instance->parameters.size(); ++index) {
        const MDLParameter* parameter = instance->parameters.itemAt(index);
        if (!parameter || !parameter->value.value())
            continue;
        const std::string& name = parameter->name.value();
        const ParameterValue& value = parameter->value;
        if (name == "$tiling") {
            if (const auto* tiling = value.valueAs<ValueFloat1>())
                settings.tiling = tiling->value()[0];
        } else if (name == "$directx_normal") {
            if (const auto* flag = value.valueAs<ValueBool>())
                settings.directxNormal = flag->value();
        } else if (name == "$use_physical_size") {
            if (const auto* flag = value.valueAs<ValueBool>())
                settings.usePhysicalSize = flag->value();
        } else if (name == "$normal_mapping_path") {
            // Only 1 selects the plugin lookup; 0, 2 or any other integer gives the tangent-space
            // one.
            if (const auto* path = value.valueAs<ValueInt1>())
                settings.normalFunction = path->value()[0] == 1 ? Zelk::IRay::MDLNames::pluginNormalTexture
                                                                : Zelk::IRay::MDLNames::tangentSpaceNormalTexture;
        } else if (name == coordinateInput) {
            // The coordinate is what the evaluator delivers to the input, not the value stored in
            // the parameter. When nothing usable arrives it stays null, and applyTo leaves the
            // records' coordinates alone.
            std::shared_ptr<Zelk::IRay::Data> delivered;
            evaluator.getInputValue(name, delivered);
            settings.coordinate = coordinateFrom(MDLDataControl::sdkContextOf(evaluator.context), delivered);
        }
    }
    return settings;
}

std::array<float, 3> QLMGraphNodeTextureParameters::scaleFor(const std::array<float, 3>& size) const
{
    if (!usePhysicalSize)
        return {1.0f, 1.0f, 1.0f};
    // The largest side keeps scale 1 and shorter sides repeat more often: a size of (2, 1, 0.5)
    // gives (1, 2, 4). The zero checks here and in the loop keep the division from ever having a
    // zero divisor, so (2, 1, 0) gives (1, 2, 0).
    const float largest = std::max({size[0], size[1], size[2]});
    if (largest == 0.0f)
        return {1.0f, 1.0f, 1.0f};
    std::array<float, 3> scale{};
    for (std::size_t axis = 0; axis < 3; ++axis)
        scale[axis] = size[axis] == 0.0f ? 0.0f : largest / size[axis];
    return scale;
}

void QLMGraphNodeTextureParameters::applyTo(const std::vector<std::shared_ptr<QLMGraphOutputData>>& outputs,
                                            const std::array<float, 3>& physicalSize) const
{
    const std::array<float, 3> scale = scaleFor(physicalSize);
    for (const auto& output : outputs) {
        if (!output)
            continue;
        // Records without a matching texture function accept these calls too, so outputs of every
        // kind can go through the same loop. The results are not looked at: a refused setting does
        // not stop the ones after it.
        output->setNormalFunction(normalFunction);
        output->setTiling(tiling);
        output->setScale(scale[0], scale[1], scale[2]);
        output->setFlipTangentU(false);
        // A record starts with V flipped, so this call is needed in both cases: without
        // "$directx_normal" it turns the flip off.
        output->setFlipTangentV(directxNormal);
        if (coordinate)
            output->setCoordinate(coordinate);
    }
}

void applyNodeParameters(const MDLGraphNodeEvaluatorBase& evaluator,
                         const std::vector<std::shared_ptr<QLMGraphOutputData>>& outputs,
                         const std::array<float, 3>& physicalSize)
{
    // Nothing is cached between calls: the node is read again each time, so a changed parameter
    // reaches the outputs with the next call.
    QLMGraphNodeTextureParameters::read(evaluator).applyTo(outputs, physicalSize);
}

} // namespace Dyx::MDLDataEvaluation
