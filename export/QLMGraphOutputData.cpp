/*
 * Builds and keeps the chain that makes a rendered output usable in a material: surface, canvas,
 * image, texture, texture function and, for colour and grey, a member selector on top. The image
 * constructor makes the function first and feeds the surface in last, because setTexture needs a
 * function to hand the texture to. Later setters store their value in the record and pass it to
 * the function, while getValue returns the outermost call of the chain. A value output has no
 * chain and holds just the module value and its MDL conversion.
 */
#include "export/QLMGraphOutputData.h"

#include "core/files/FileNames.h"
#include "export/IRayFunction.h"

#include "image/surfaces/CachedSurface.h"
#include "mdl/wrapper/images/Canvas.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/database/Database.h"
#include "mdl/wrapper/instances/FunctionCall.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/images/Image.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/MDLNames.h"
#include "mdl/wrapper/values/ModuleValueConversion.h"
#include "mdl/wrapper/resources/Texture.h"

#include <cctype>

namespace Dyx::MDLDataEvaluation {

using Zelk::IRay::Context;

namespace {

using RenderedSurface = std::shared_ptr<Zelk::Image::Core::CachedSurface>;

// An image element over the surface's pixels, named name (or its first free numbered form),
// else from "qlm_graph_output"; empty when the pixels are gone, have no canvas format or the
// runtime refuses them.
std::shared_ptr<Zelk::IRay::Image> outputImageOf(Context* context, const RenderedSurface& cached, const std::string& name)
{
    const auto database = context ? context->getDatabase() : nullptr;
    if (!cached || !database)
        return nullptr;
    // The steps run from surface to canvas to image, and each failure ends in null, so a caller
    // gets either an image with its canvas set or nothing.
    const auto canvas = Zelk::IRay::Canvas::wrapSurface(cached->acquireSurface(false, true));
    if (!canvas)
        return nullptr;
    auto image = std::make_shared<Zelk::IRay::Image>(
        context, name.empty() ? database->generateUniqueName(Zelk::IRay::MDLNames::qlmGraphOutputImagePrefix)
                              : database->firstFreeName(name));
    return image->setCanvas(canvas) ? image : nullptr;
}

} // namespace

QLMGraphOutputData::QLMGraphOutputData(Context* context_, const DataRendering::EngineEvents::OutputCompleted& output,
                                       int gammaMode_, int kind_, std::string imageName_)
    : context(context_)
    , gammaMode(gammaMode_)
    , kind(kind_)
    , imageName(std::move(imageName_))
{
    // The selector takes the file texture's call as its argument "s", so the function must exist
    // before it. Normal outputs need no selector, and any other kind leaves both empty.
    if (kind == Color || kind == Grey) {
        function = IRayFileTexture::create(context);
        selector = IRayFunction::create(context, kind == Color ? Zelk::IRay::MDLNames::textureReturnTint
                                                              : Zelk::IRay::MDLNames::textureReturnMono);
        if (function && selector)
            selector->setArgument("s", function->toCallValue());
    } else if (kind == Normal) {
        function = IRayTangentSpaceNormal::create(context);
    }
    // The setters are called with the members' own initial values to write them into the new call,
    // so that the record and the call agree from the start.
    setTiling(tiling);
    setScale(scaleX, scaleY, scaleZ);
    setFlipTangentU(flipTangentU);
    setFlipTangentV(flipTangentV);
    // An output carrying a module value instead of a surface gives null here, and the record is
    // then left without image and texture.
    const auto* surface = std::get_if<RenderedSurface>(&output.value);
    setRenderedSurface(surface ? *surface : nullptr);
}

QLMGraphOutputData::QLMGraphOutputData(Context* context_, const DataRendering::EngineEvents::OutputCompleted& output)
    : context(context_)
{
    // An output that holds no module value leaves the record empty, and getValue then returns
    // null.
    if (const auto* moduleValue = std::get_if<Zelk::Module::Value>(&output.value))
        setValue(*moduleValue);
}

QLMGraphOutputData::~QLMGraphOutputData() = default;

std::string QLMGraphOutputData::imageNameFor(const std::string& graph, unsigned int nodeUid, const std::string& output)
{
    // Graph "Wood/Oak 2", node 7 and output "base-color" end in "_Wood_Oak_2_7_base_color" after
    // the prefix. Different names can reduce to the same text, as "a b" and "a-b" do;
    // outputImageOf then takes the first free form. The cast matters because std::isalnum is
    // undefined for negative char values, which bytes beyond ASCII can be.
    const auto part = [](const std::string& text) {
        std::string kept;
        for (const char c : text)
            kept += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return kept;
    };
    // It names the texture file too: long identifiers make it cut to fit.
    return Zelk::Core::fittedFileName(Zelk::IRay::MDLNames::qlmGraphOutputImagePrefix + "_" + part(graph) + "_" +
                                      std::to_string(nodeUid) + "_" + part(output));
}

int QLMGraphOutputData::gammaModeForColorSpace(const QString& colorSpace)
{
    // The comparison is exact and case-sensitive, so an empty name or "srgb" gives GammaLinear.
    return colorSpace == QStringLiteral("sRGB") ? GammaSRGB : GammaLinear;
}

std::shared_ptr<Zelk::IRay::Data> QLMGraphOutputData::getValue() const
{
    // The selector goes first because colour and grey outputs have a function as well; asking the
    // function first would give the material the whole lookup result instead of its tint or mono
    // member. The function alone serves normal outputs, or a selector without a call.
    if (selector && selector->getCall())
        return selector->toCallValue();
    if (function && function->getCall())
        return function->toCallValue();
    return mdlValue;
}

DataRendering::OutputValue QLMGraphOutputData::getModuleValue() const
{
    return value;
}

bool QLMGraphOutputData::setTiling(float factor)
{
    tiling = factor;
    // The cast gives null both for an empty function and for one that is no texture lookup, and
    // the stored value is then all that changes.
    auto* lookup = dynamic_cast<IRayTextureFunction*>(function.get());
    return !lookup || lookup->setTiling(factor);
}

bool QLMGraphOutputData::setScale(float x, float y, float z)
{
    scaleX = x;
    scaleY = y;
    scaleZ = z;
    auto* lookup = dynamic_cast<IRayTextureFunction*>(function.get());
    return !lookup || lookup->setScale(x, y, z);
}

bool QLMGraphOutputData::setFlipTangentU(bool flip)
{
    flipTangentU = flip;
    auto* normal = dynamic_cast<IRayTangentSpaceNormal*>(function.get());
    return !normal || normal->setFlipTangentU(flip);
}

bool QLMGraphOutputData::setFlipTangentV(bool flip)
{
    flipTangentV = flip;
    auto* normal = dynamic_cast<IRayTangentSpaceNormal*>(function.get());
    return !normal || normal->setFlipTangentV(flip);
}

bool QLMGraphOutputData::setCoordinate(const std::shared_ptr<IRayTransformCoordinate>& coordinate)
{
    // Unlike tiling and scale, the coordinate is not kept in the record; it goes only to the
    // function.
    auto* lookup = dynamic_cast<IRayTextureFunction*>(function.get());
    return !lookup || lookup->setCoordinate(coordinate);
}

bool QLMGraphOutputData::setNormalFunction(const std::string& databaseName)
{
    auto* normal = dynamic_cast<IRayTangentSpaceNormal*>(function.get());
    // For a normal output the call is kept and its definition switched, so the function object
    // held here stays the same.
    return kind != Normal || !normal || normal->setFunction(databaseName);
}

void QLMGraphOutputData::setRenderedSurface(const std::shared_ptr<Zelk::Image::Core::CachedSurface>& surface)
{
    value = surface;
    image = outputImageOf(context, surface, imageName);
    // Cleared on each new surface, so that failure() speaks of the latest one only.
    textureFailure.reset();
    // No image is no failure here: the output then has no rendered result, which is told
    // where that is looked for.
    Zelk::IRay::ArgumentRefusal refusal;
    // setTexture is called even with a null texture, which drops the record's previous one. Its
    // refusal is kept only when there was an image to show.
    const std::shared_ptr<Zelk::IRay::Texture> made = image ? Zelk::IRay::Texture::create(context, image) : nullptr;
    if (!setTexture(made, &refusal) && image)
        textureFailure = refusal.reason;
}

bool QLMGraphOutputData::setTexture(const std::shared_ptr<Zelk::IRay::Texture>& texture_,
                                    Zelk::IRay::ArgumentRefusal* refusal)
{
    // Stored before the checks, so getTexture returns the new texture even when a later step
    // refuses it.
    texture = texture_;
    // The refusal pointer is optional; without it a caller learns only that the call failed.
    const auto refuse = [refusal](std::string reason) {
        if (refusal)
            *refusal = {0, std::move(reason)};
        return false;
    };
    if (!texture)
        return refuse("the runtime made no texture over the image");
    // The gamma mode is applied before the texture reaches the function, and a refused mode ends
    // here, leaving the function's texture argument as it was.
    if (gammaMode != GammaUndetermined && !texture->setGammaMode(gammaMode))
        return refuse("the texture refused the gamma mode " + std::to_string(gammaMode));
    auto* lookup = dynamic_cast<IRayTextureFunction*>(function.get());
    if (!lookup)
        return refuse("the output has no texture function");
    return lookup->setTexture(texture, refusal);
}

void QLMGraphOutputData::setValue(const Zelk::Module::Value& moduleValue)
{
    // Both forms are kept: getModuleValue returns the engine's, getValue the converted one.
    value = moduleValue;
    mdlValue = Zelk::Module::toMDLValue(context, moduleValue);
}

bool QLMGraphOutputData::setGammaMode(int mode)
{
    if (mode == gammaMode)
        return true;
    gammaMode = mode;
    // The mode is kept even without a texture, and setTexture applies it when one arrives.
    // Changing to GammaUndetermined does not undo an earlier mode: the texture keeps the gamma it
    // has.
    return !texture || mode == GammaUndetermined || texture->setGammaMode(mode);
}

} // namespace Dyx::MDLDataEvaluation
