/*
 * Builds function calls from database names and links them into texture lookups. A name leads to a
 * definition, the definition to a call without argument gaps, and a wrapper object then holds that
 * call; the factories return empty when a step fails. Arguments are set by name through the call's
 * material instance. One call feeds another through a value made from its database name, so a link
 * refers to the call its wrapper held when the link was made.
 */
#include "export/IRayFunction.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/instances/FunctionCall.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/MDLNames.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/resources/Texture.h"

namespace Dyx::MDLDataEvaluation {

using Zelk::IRay::Context;
using Zelk::IRay::FunctionCall;

namespace {

std::shared_ptr<Zelk::IRay::FunctionDefinition> functionDefinitionOf(Context* context, const std::string& databaseName)
{
    // A null context takes the same way out as a context without a manager.
    const auto functions = context ? context->getFunctionDefinitionMgr() : nullptr;
    if (!functions)
        return nullptr;
    // A full signature names that very overload; a bare name its first one.
    if (Zelk::IRay::hasSignature(databaseName))
        return functions->getFunctionDefinitionBySignature(databaseName);
    return functions->getFunctionDefinition(databaseName);
}

// A call of the definition whose element the runtime made; a call without element would
// name nothing in the database.
std::shared_ptr<FunctionCall> completeCallOf(Context* context, const std::shared_ptr<Zelk::IRay::FunctionDefinition>& definition)
{
    auto made = FunctionCall::create(context, definition, Zelk::IRay::argumentsWithoutGaps(context, *definition));
    return made && made->getParametersController() ? made : nullptr;
}

} // namespace

std::shared_ptr<FunctionCall> createFunctionCall(Context* context, const std::string& databaseName)
{
    const auto definition = functionDefinitionOf(context, databaseName);
    return definition ? completeCallOf(context, definition) : nullptr;
}

// IRayFunction

IRayFunction::IRayFunction(Context* context_, std::shared_ptr<FunctionCall> call_)
    : context(context_)
    , call(std::move(call_))
{
}

IRayFunction::~IRayFunction() = default;

std::shared_ptr<IRayFunction> IRayFunction::create(Context* context, const std::string& databaseName)
{
    auto made = createFunctionCall(context, databaseName);
    return made ? std::make_shared<IRayFunction>(context, std::move(made)) : nullptr;
}

std::string IRayFunction::getDBName() const
{
    return call ? call->getDBName() : std::string();
}

std::shared_ptr<Zelk::IRay::Data> IRayFunction::toCallValue() const
{
    const std::string name = getDBName();
    // Without a name there is nothing to refer to, so the result is null instead of a call value
    // with an empty name.
    return name.empty() ? nullptr : Zelk::IRay::MDLCall::create(name);
}

bool IRayFunction::setArgument(const std::string& name, const std::shared_ptr<Zelk::IRay::Data>& value,
                               Zelk::IRay::ArgumentRefusal* refusal)
{
    // The instance is fetched from the call on each use and not kept, so arguments reach the call
    // held now, also after setFunction has swapped it.
    if (const auto instance = call ? call->getMaterialInstance() : nullptr)
        return instance->setParameterValue(name, value, refusal);
    if (refusal)
        *refusal = {0, "the function call was not made"};
    return false;
}

bool IRayFunction::setTexture(const std::shared_ptr<Zelk::IRay::Texture>& texture, Zelk::IRay::ArgumentRefusal* refusal)
{
    // A plain reference: attaching through the instance would give the texture a gamma of
    // the parameter's choosing, and the gamma is the record's to set.
    if (!texture) {
        if (refusal)
            *refusal = {0, "no texture was made"};
        return false;
    }
    return setArgument("texture",
                       std::make_shared<Zelk::IRay::MDLTextureReference>(
                           Zelk::IRay::MDLTypeTextureReference::create(Zelk::IRay::MDLTypeTextureReference::Shape2D),
                           texture->getDBName()),
                       refusal);
}

// IRayTransformCoordinate

IRayTransformCoordinate::~IRayTransformCoordinate() = default;

std::shared_ptr<IRayTransformCoordinate> IRayTransformCoordinate::create(Context* context)
{
    // The new call is passed on unchecked, since the overload below turns a null call into an
    // empty result.
    return create(context, createFunctionCall(context, Zelk::IRay::MDLNames::transformCoordinate));
}

std::shared_ptr<IRayTransformCoordinate> IRayTransformCoordinate::create(Context* context, std::shared_ptr<FunctionCall> existing)
{
    return existing ? std::make_shared<IRayTransformCoordinate>(context, std::move(existing)) : nullptr;
}

bool IRayTransformCoordinate::setTransform(const std::shared_ptr<IRayRotationTranslationScale>& rts)
{
    return rts && setArgument("transform", rts->toCallValue());
}

// IRayRotationTranslationScale

IRayRotationTranslationScale::~IRayRotationTranslationScale() = default;

std::shared_ptr<IRayRotationTranslationScale> IRayRotationTranslationScale::create(Context* context)
{
    auto made = createFunctionCall(context, Zelk::IRay::MDLNames::rotationTranslationScale);
    return made ? std::make_shared<IRayRotationTranslationScale>(context, std::move(made)) : nullptr;
}

bool IRayRotationTranslationScale::setScaling(float x, float y, float z)
{
    return setArgument("scaling", Zelk::IRay::MDLVector::createFloat3(x, y, z));
}

// IRayTextureFunction

IRayTextureFunction::IRayTextureFunction(Context* context_, std::shared_ptr<FunctionCall> call_)
    : IRayFunction(context_, std::move(call_))
    , coordinate(IRayTransformCoordinate::create(context))
    , rts(IRayRotationTranslationScale::create(context))
{
    // The base has stored the context before the two members are made from it. Either may be
    // empty: without rts the coordinate still feeds the lookup and keeps its starting "transform";
    // without coordinate the lookup keeps its starting "uvw".
    if (coordinate) {
        coordinate->setTransform(rts);
        setCoordinate(coordinate);
    }
}

IRayTextureFunction::~IRayTextureFunction()
{
    // The lookup's feeders go first, the lookup last.
    rts.reset();
    coordinate.reset();
}

bool IRayTextureFunction::setCoordinate(const std::shared_ptr<IRayTransformCoordinate>& from)
{
    // Only the argument changes. getCoordinate still returns the chain built in the constructor,
    // and tiling and scale go on acting on that chain, not on the coordinate given here.
    return from && setArgument("uvw", from->toCallValue());
}

bool IRayTextureFunction::setTiling(float value)
{
    tiling = value;
    return pushScaling();
}

bool IRayTextureFunction::setScale(float x, float y, float z)
{
    scaleX = x;
    scaleY = y;
    scaleZ = z;
    return pushScaling();
}

bool IRayTextureFunction::pushScaling()
{
    // Tiling and scale are stored apart and multiplied here, so setting one keeps the other, in
    // either order. After setScale(1, 3, 0.5), setTiling(2) pushes (2, 6, 1).
    return rts && rts->setScaling(tiling * scaleX, tiling * scaleY, tiling * scaleZ);
}

// IRayFileTexture

IRayFileTexture::IRayFileTexture(Context* context_, std::shared_ptr<FunctionCall> call_)
    : IRayTextureFunction(context_, std::move(call_))
{
    // The base constructor has already stored the context and call that this needs. The result is
    // not checked, so the object is made even when the value is refused.
    setMonoMode(1);
}

IRayFileTexture::~IRayFileTexture() = default;

std::shared_ptr<IRayFileTexture> IRayFileTexture::create(Context* context)
{
    auto made = createFunctionCall(context, Zelk::IRay::MDLNames::fileTexture);
    return made ? std::make_shared<IRayFileTexture>(context, std::move(made)) : nullptr;
}

bool IRayFileTexture::setMonoMode(int mode)
{
    const auto value = Zelk::IRay::MDLEnum::create(context, Zelk::IRay::MDLNames::monoMode);
    // Stops at the first failure; the argument is not touched unless the enum value exists and has
    // accepted the mode.
    return value && value->setValue(mode) && setArgument("mono_source", value);
}

// IRayTangentSpaceNormal

IRayTangentSpaceNormal::IRayTangentSpaceNormal(Context* context_, std::shared_ptr<FunctionCall> call_)
    : IRayTextureFunction(context_, std::move(call_))
{
}

IRayTangentSpaceNormal::~IRayTangentSpaceNormal() = default;

std::shared_ptr<IRayTangentSpaceNormal> IRayTangentSpaceNormal::create(Context* context)
{
    auto made = createFunctionCall(context, Zelk::IRay::MDLNames::tangentSpaceNormalTexture);
    return made ? std::make_shared<IRayTangentSpaceNormal>(context, std::move(made)) : nullptr;
}

bool IRayTangentSpaceNormal::setFlipTangentU(bool flip)
{
    return setArgument("flip_tangent_u", Zelk::IRay::MDLBoolean::create(flip));
}

bool IRayTangentSpaceNormal::setFlipTangentV(bool flip)
{
    return setArgument("flip_tangent_v", Zelk::IRay::MDLBoolean::create(flip));
}

bool IRayTangentSpaceNormal::setFunction(const std::string& databaseName)
{
    const auto definition = functionDefinitionOf(context, databaseName);
    if (!definition)
        return false;
    // The resolved definitions are compared, not the text passed in, so a bare name and a full
    // signature that lead to the same overload count as equal.
    if (call && call->getDefinition() && call->getDefinition()->getDBName() == definition->getDBName())
        return true;
    // The replacement is filled beside the old call, and the member is assigned only at the end,
    // so every early return leaves the old call in use.
    auto made = completeCallOf(context, definition);
    const auto target = made ? made->getMaterialInstance() : nullptr;
    if (!target)
        return false;

    // Carrying "uvw" over keeps the existing coordinate chain linked, so tiling and scale need not
    // be set again. A value the old call does not have is skipped, but one the new call refuses
    // ends the switch. Without an old instance the new call keeps its starting arguments.
    if (const auto source = call ? call->getMaterialInstance() : nullptr) {
        for (const char* name : {"texture", "flip_tangent_u", "flip_tangent_v", "uvw"}) {
            const std::shared_ptr<Zelk::IRay::Data> value = source->getParameterValue(name);
            if (value && !target->setParameterValue(name, value))
                return false;
        }
    }
    const auto parameters = target->getParametersController();
    if (parameters && parameters->getParameterByName("mode")) {
        // If the enum value cannot be made or has no "Mikk", "mode" stays as it started and the
        // switch goes on; only a refusal by the new call fails it.
        if (const auto mode = Zelk::IRay::MDLEnum::create(context, Zelk::IRay::MDLNames::pluginNormalMode);
            mode && mode->setValueByName("Mikk") && !target->setParameterValue("mode", mode))
            return false;
    }
    // From here on toCallValue names the new call; a value taken from this object earlier was made
    // with the old name.
    call = std::move(made);
    return true;
}

// texture_coordinate_info

std::shared_ptr<IRayTransformCoordinate> createTextureCoordinateInfo(Context* context, const Zelk::IRay::MDLStruct& value)
{
    const auto& type = value.getStructType();
    // The type's name is brought into database form first, because the constant it is compared
    // with is a database name.
    if (!type || Zelk::IRay::toDBName(type->getName()) != Zelk::IRay::MDLNames::textureCoordinateInfo)
        return nullptr;
    auto made = createFunctionCall(context, Zelk::IRay::MDLNames::textureCoordinateInfoConstructor);
    const auto instance = made ? made->getMaterialInstance() : nullptr;
    if (!instance)
        return nullptr;
    if (const auto parameters = instance->getParametersController()) {
        // Copied: every write re-reads the parameter table.
        const Zelk::IRay::ParameterTable table = parameters->getParameterTable();
        for (const auto& parameter : table) {
            // Parameters drive the copy: one without a member of its name keeps its starting
            // argument, and a member without a parameter is ignored. A single refused member gives
            // up the whole call, so no partly filled coordinate is returned.
            const auto member = parameter ? value.getMember(parameter->getName()) : nullptr;
            if (member && !instance->setParameterValue(parameter->getName(), member))
                return nullptr;
        }
    }
    return IRayTransformCoordinate::create(context, std::move(made));
}

} // namespace Dyx::MDLDataEvaluation
