/*
 * Turns a 2D texture node into a texture element of the runtime and keeps that element current.
 * The concrete evaluators supply a URL and a gamma mode through virtual calls, and the shared
 * class builds the texture from them in createTexture(). A new texture arrives on two paths:
 * rebuildResource() compares a candidate with the held texture first, while the modified signal of
 * the watched image runs reloadTexture(), which replaces it without comparing. Both paths leave
 * the result in the texture member, which the constructor-call evaluator then names in the
 * reference it returns.
 */
#include "export/MDLGraphNodeEvaluatorTexture2d.h"

#include "image/surfaces/ResourceImage.h"
#include "package/mdl/MDLGraph.h"
#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "control/mdl/nodes/MDLGraphNodeControllerInstance.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluationContext.h"
#include "control/mdl/resources/PackageResourceResolution.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/images/Image.h"
#include "mdl/wrapper/images/ImageMgr.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/resources/Texture.h"

namespace Dyx::MDLDataEvaluation {

using MDLDataControl::MDLGraphNodeController;
using MDLDataControl::MDLGraphNodeEvaluationContext;

namespace {

// The references made by evaluate() and the type name that constants are matched against both come
// from here, so the two cannot drift apart.
std::shared_ptr<Zelk::IRay::MDLTypeBase> texture2dType()
{
    return Zelk::IRay::MDLTypeTextureReference::create(Zelk::IRay::MDLTypeTextureReference::Shape2D, 0);
}

} // namespace

// Builds nothing yet: getGammaMode() is still pure virtual while this constructor runs. The
// derived constructors call rebuildResource() once their own overrides are in effect.
MDLGraphNodeEvaluatorTexture2d::MDLGraphNodeEvaluatorTexture2d(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>& context_, const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluatorResource(context_, nodePath)
{
}

MDLGraphNodeEvaluatorTexture2d::~MDLGraphNodeEvaluatorTexture2d() = default;

bool MDLGraphNodeEvaluatorTexture2d::rebuildResource()
{
    const std::string newUrl = getResourceUrl();
    // The image lookup and its watch move only with the URL. The url member starts empty, so a
    // node with an empty URL never enters this branch on its first build and watches nothing.
    if (newUrl != url) {
        const QSharedPointer<Zelk::Resource::ResourceImage> image =
            MDLDataControl::getBitmapResourceImage(QString::fromStdString(newUrl));
        // The old image may live on elsewhere; without this its signal would go on reloading the
        // texture of the new URL. On the first pass the connection is empty and the call does
        // nothing.
        disconnect(imageWatch);
        resourceImage = image;
        url = newUrl;
        if (resourceImage)
            imageWatch = connect(resourceImage.data(), &Zelk::Resource::ResourceImage::modified, this,
                                 [this] { reloadTexture(); });
    }
    // Built on each call, even under an unchanged URL, because the gamma mode may have changed and
    // is compared on the finished texture.
    std::shared_ptr<Zelk::IRay::Texture> candidate = createTexture(newUrl);
    // The same image under the same gamma: the held texture shows it already.
    if (texture && candidate && texture->getGamma() == candidate->getGamma() && texture->getImage() &&
        candidate->getImage() && texture->getImage()->getDBName() == candidate->getImage()->getDBName())
        return false;
    // A failed build ends here too: the null candidate drops the held texture and the call returns
    // true.
    texture = std::move(candidate);
    return true;
}

std::optional<QString> MDLGraphNodeEvaluatorTexture2d::getFailure() const
{
    if (std::optional<QString> own = MDLGraphNodeEvaluatorResource::getFailure())
        return own;
    const MDLData::Content::MDLGraphNode* node = getNode().get();
    const QString written = QString::fromStdString(getResourceUrl());
    // The check gets the path resolved against the node's package together with the text as the
    // node writes it. Without a node there is no package to resolve against and no fault is
    // reported.
    const std::optional<QString> fault =
        node ? MDLDataControl::declaredColorSpaceFault(MDLDataControl::resolveAgainstPackage(written, node), written)
             : std::nullopt;
    if (!fault)
        return std::nullopt;
    return MDLDataControl::describeNodeFailure(*node, *fault);
}

std::shared_ptr<Zelk::Surfaces::Surface> MDLGraphNodeEvaluatorTexture2d::getSurface() const
{
    // The lookup takes the URL as the node gives it, the same form rebuildResource() uses to find
    // the watched image; createTexture() resolves it against the package first.
    return MDLDataControl::getBitmapSurface(QString::fromStdString(getResourceUrl()));
}

bool MDLGraphNodeEvaluatorTexture2d::isTexture2dDefinition(const std::string& definitionDBName)
{
    // The whole signature has to match, parameter types included. Both names are converted once,
    // on the first call.
    static const std::string current = Zelk::IRay::toDBName("mdl::texture_2d(string,::tex::gamma_mode,string)");
    static const std::string mdl16 = Zelk::IRay::toDBName("mdl::texture_2d$1.6(string,::tex::gamma_mode)");
    return definitionDBName == current || definitionDBName == mdl16;
}

// Null when the texture cannot be created or when it refuses the requested gamma mode, so a caller
// never holds a texture whose gamma differs from the one asked for.
std::shared_ptr<Zelk::IRay::Texture> MDLGraphNodeEvaluatorTexture2d::createTexture(const std::string& textureUrl) const
{
    auto created = MDLDataControl::createTextureFromUrl(
        sdkContextOf(context),
        MDLDataControl::resolveAgainstPackage(QString::fromStdString(textureUrl), getNode().get()));
    // gamma_default leaves the gamma its resource declares.
    if (created && getGammaMode() != Zelk::IRay::Texture::GAMMA_DEFAULT && !created->setGammaMode(getGammaMode()))
        return nullptr;
    return created;
}

void MDLGraphNodeEvaluatorTexture2d::reloadTexture()
{
    // The image manager keeps the old pixels under the URL until told otherwise.
    if (Zelk::IRay::Context* sdkContext = sdkContextOf(context))
        if (const auto images = sdkContext->getImageMgr())
            images->invalidate(url);
    // No comparison as in rebuildResource(): URL and gamma are the same as before, so a match of
    // gamma and image name could keep a texture whose pixels are out of date.
    texture = createTexture(url);
    // Sent last, so that receivers find the new texture in place, and also after a failed build,
    // so that they learn the texture is gone.
    emitOutputValueChanged(0);
}

MDLGraphNodeEvaluatorTexture2dConstructorFunction::MDLGraphNodeEvaluatorTexture2dConstructorFunction(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>& context_, const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluatorTexture2d(context_, nodePath)
{
    rebuildResource();
}

bool MDLGraphNodeEvaluatorTexture2dConstructorFunction::canEvaluate(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>&, MDLGraphNodeController* controller)
{
    // A null controller or one of another class fails the cast and is declined.
    const auto* instance = dynamic_cast<MDLDataControl::MDLGraphNodeControllerInstance*>(controller);
    return instance && isTexture2dDefinition(instance->getDefinitionDBName());
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorTexture2dConstructorFunction::evaluate(int)
{
    return texture ? createReference(texture2dType(), texture->getDBName()) : nullptr;
}

std::string MDLGraphNodeEvaluatorTexture2dConstructorFunction::getResourceUrl() const
{
    return getStringParameter("name");
}

int MDLGraphNodeEvaluatorTexture2dConstructorFunction::getGammaMode() const
{
    // The mode is matched by its enum name, not by its number. A missing value, a value that is no
    // enum, an undefined name and any name but the two below all give GAMMA_DEFAULT: "gamma_srgb"
    // gives GAMMA_SRGB, "gamma_default" falls through to the last return.
    const auto value = getInputOrParameterValue("gamma");
    const auto* mode = dynamic_cast<const Zelk::IRay::MDLEnum*>(value.get());
    if (!mode)
        return Zelk::IRay::Texture::GAMMA_DEFAULT;
    bool undefined = false;
    const std::string name = mode->getValueName(&undefined);
    if (undefined)
        return Zelk::IRay::Texture::GAMMA_DEFAULT;
    if (name == "gamma_srgb")
        return Zelk::IRay::Texture::GAMMA_SRGB;
    if (name == "gamma_linear")
        return Zelk::IRay::Texture::GAMMA_LINEAR;
    return Zelk::IRay::Texture::GAMMA_DEFAULT;
}

std::optional<QString> MDLGraphNodeEvaluatorTexture2dConstructorFunction::getFailure() const
{
    // A failure of the texture itself goes first; the selector is looked at only when there is
    // none.
    if (std::optional<QString> own = MDLGraphNodeEvaluatorTexture2d::getFailure())
        return own;
    const MDLData::Content::MDLGraphNode* node = getNode().get();
    const std::string selector = getStringParameter("selector");
    if (!node || selector.empty())
        return std::nullopt;
    return MDLDataControl::describeNodeFailure(
        *node,
        QObject::tr("gives the texture_2d call the selector '%1', which is not written: the texture is its whole "
                    "image; leave the selector empty")
            .arg(QString::fromStdString(selector)));
}

MDLGraphNodeEvaluatorTexture2dConstant::MDLGraphNodeEvaluatorTexture2dConstant(
    const std::shared_ptr<MDLGraphNodeEvaluationContext>& context_, const Zelk::Data::NodeInstancePath& nodePath)
    : MDLGraphNodeEvaluatorTexture2d(context_, nodePath)
{
    rebuildResource();
}

bool MDLGraphNodeEvaluatorTexture2dConstant::canEvaluate(const std::shared_ptr<MDLGraphNodeEvaluationContext>&,
                                                         MDLGraphNodeController* controller)
{
    // The type is created once, for its name; later calls compare against the stored string.
    static const std::string typeName = texture2dType()->getName();
    return isConstantOf(controller, typeName);
}

std::shared_ptr<Zelk::IRay::Data> MDLGraphNodeEvaluatorTexture2dConstant::evaluate(int)
{
    return evaluateConstant();
}

std::string MDLGraphNodeEvaluatorTexture2dConstant::getResourceUrl() const
{
    return getTextureReferenceUrl();
}

int MDLGraphNodeEvaluatorTexture2dConstant::getGammaMode() const
{
    // A constant has no gamma input. With this value createTexture() skips setGammaMode().
    return Zelk::IRay::Texture::GAMMA_DEFAULT;
}

} // namespace Dyx::MDLDataEvaluation
