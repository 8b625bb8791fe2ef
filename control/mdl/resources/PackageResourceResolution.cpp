#include "control/mdl/resources/PackageResourceResolution.h"

#include "core/components/ComponentsTable.h"
#include "image/surfaces/ResourceImage.h"
#include "control/mdl/resources/MDLResources.h"
#include "mdl/wrapper/resources/BSDFMeasurement.h"
#include "mdl/wrapper/images/Canvas.h"
#include "mdl/wrapper/images/CanvasProvider.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/images/Image.h"
#include "mdl/wrapper/images/ImageMgr.h"
#include "mdl/wrapper/resources/LightProfile.h"
#include "mdl/wrapper/resources/Texture.h"
#include "package/content/Package.h"
#include "package/nodes/ColorSpaces.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/elements/PackageController.h"
#include "control/qlm/resources/OutsideFiles.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/ImageListener.h"
#include "control/qlm/resources/ImageResolver.h"
#include "control/qlm/resources/ResourceResolver.h"
#include "control/qlm/resources/UVTileOperations.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QFileInfo>
#include <QObject>
#include <QStringList>

#include <algorithm>

namespace Dyx::MDLDataControl {

using Zelk::QLMDataControl::ResourceListener;

namespace {

const std::string BitmapResourceType = "bitmap";

// Supplies the runtime with the pixels of package bitmaps. The key is the package URL that
// createTextureFromUrl passes to getImageFromBuffer. A null canvas tells that function that the
// bitmap did not resolve.
class IRayCanvasProviderFromDyxData : public Zelk::IRay::CanvasProvider
{
public:
    std::shared_ptr<Zelk::IRay::Canvas> getCanvas(Zelk::IRay::Context*, const std::string& key) override
    {
        std::shared_ptr<Zelk::Surfaces::Surface> surface = getBitmapSurface(QString::fromStdString(key));
        return surface ? Zelk::IRay::Canvas::wrapSurface(std::move(surface)) : nullptr;
    }
};

} // namespace

bool isPackageUrl(const QString& url)
{
    return url.startsWith(QStringLiteral("pkg://"), Qt::CaseSensitive);
}

QString resolveAgainstPackage(const QString& url, const Zelk::Data::BaseObject* holder)
{
    // These are returned as they are: there is nothing to resolve, no package to start from, or
    // the URL is already complete.
    if (url.isEmpty() || !holder || isPackageUrl(url) || QDir::isAbsolutePath(url))
        return url;
    // The box takes a non-const pointer, hence the cast; the holder only serves to find its
    // package.
    const auto package = Zelk::QLMDataControl::PackageListener::getControllerForObject(
        Zelk::QLMDataControl::PackageController::ObjectBox(const_cast<Zelk::Data::BaseObject*>(holder)));
    const QString file = package ? package->getFilePath() : QString();
    // Relative to the folder of the package file: with the package in /a/b, "../tex/x.png" becomes
    // "/a/tex/x.png". Without a package file there is no folder, and the URL stays relative.
    return file.isEmpty() ? url : QDir::cleanPath(QFileInfo(file).absoluteDir().filePath(url));
}

Zelk::Data::DataPointerBox<Zelk::Data::BaseObject> resolvePackageUrl(const QString& url)
{
    const auto manager = Zelk::Core::ComponentsTable::get<Zelk::QLMDataControl::PackagesListManager>();
    if (!manager)
        return {};
    return Zelk::QLMDataControl::PkgUrl::resolve(manager->getPackagesList(), url);
}

ResourceListener* getResourceListener(const QString& url)
{
    const auto object = resolvePackageUrl(url);
    // An object that has been taken out of the data tree gets no listener, even if the URL still
    // leads to it.
    if (!object || !object->isInDataTree())
        return nullptr;
    auto* resource = dynamic_cast<Zelk::QLMData::Content::Resource*>(object.get());
    return resource ? ResourceListener::sGetListener(ResourceListener::ResourceBox(resource)) : nullptr;
}

// Chooses the one tile that stands for a resource, so that pixels, file path and messages all
// refer to the same one. Of 1012, 1001 and 1003 it is 1001.
Zelk::Core::UVTileCoordinate getResourceTile(ResourceListener* listener)
{
    Zelk::Core::UVTileCoordinate tile = Zelk::Core::UVTileCoordinate::invalid;
    // The folder lists the tiles in no set order: the first is the lowest UDIM number.
    if (listener)
        if (const auto tiles = listener->getUdimTiles(); !tiles.isEmpty())
            tile = *std::min_element(tiles.begin(), tiles.end(), [](const auto& a, const auto& b) {
                return Zelk::QLMDataControl::udimNumber(a) < Zelk::QLMDataControl::udimNumber(b);
            });
    // No listener, or a resource without tiles, gives {0, 0}, so the result can always be passed
    // on to ask for a resolver.
    return tile == Zelk::Core::UVTileCoordinate::invalid ? Zelk::Core::UVTileCoordinate{0, 0} : tile;
}

namespace {

// The handle keeps the resolver alive: the listener holds it weakly.
Zelk::QLMDataControl::ResolverHandle imageResolverOf(const QString& url)
{
    // Plain file paths have no resolver here; createTextureFromUrl loads those by file name.
    if (!isPackageUrl(url))
        return nullptr;
    auto* images = Zelk::QLMDataControl::ImageListener::sGetListener(resolvePackageUrl(url));
    return images ? images->getImageResolver(getResourceTile(getResourceListener(url))) : nullptr;
}

} // namespace

QSharedPointer<Zelk::Resource::ResourceImage> getBitmapResourceImage(const QString& url)
{
    // The handle stays in a local variable because the resolver is a plain pointer into what it
    // keeps alive. Asking and casting in one expression would let it go too early.
    const auto handle = imageResolverOf(url);
    const auto* resolver = Zelk::QLMDataControl::resolverAs<Zelk::QLMDataControl::ImageResolver>(handle);
    return resolver ? resolver->getCachedSurface() : nullptr;
}

std::shared_ptr<Zelk::Surfaces::Surface> getBitmapSurface(const QString& url)
{
    const auto image = getBitmapResourceImage(url);
    return image ? image->getSurface() : nullptr;
}

namespace {

// The path of the resource's lowest tile, or empty when the listener gives no resolver for it.
QString fileOfResource(ResourceListener& listener)
{
    const auto handle = listener.getResolver(getResourceTile(&listener));
    const auto* resolver = Zelk::QLMDataControl::resolverAs<Zelk::QLMDataControl::ResourceResolver>(handle);
    return resolver ? resolver->getFilePath() : QString();
}

} // namespace

QString resolveResourceFilePath(const QString& url, const std::string& resourceType)
{
    QString path = url;
    if (isPackageUrl(url)) {
        ResourceListener* listener = getResourceListener(url);
        // The type must match exactly: a bitmap's URL asked for as a light profile gives an empty
        // path. A plain path has no declared type and skips this test.
        if (!listener || listener->getType() != resourceType)
            return {};
        path = fileOfResource(*listener);
    }
    // Applies to both kinds of URL, so a path that is returned named an existing file at the time
    // of the call.
    return !path.isEmpty() && QFile::exists(path) ? path : QString();
}

// Builds the end of a sentence whose subject the caller supplies. The file name and the reason are
// added only when known, so a URL that leads nowhere yields the short form.
QString unresolvedResourceText(const QString& kind, const QString& url)
{
    ResourceListener* listener = isPackageUrl(url) ? getResourceListener(url) : nullptr;
    const QString path = listener ? fileOfResource(*listener) : QString();
    // A path that is not empty implies a listener, which is why the listener can be dereferenced
    // in the second branch.
    const QString file =
        path.isEmpty() ? path : Zelk::QLMDataControl::fileNameInPackage(*listener->getResource().get(), path);
    // A bitmap whose file was read and refused says why.
    const auto handle = listener && listener->getType() == BitmapResourceType ? imageResolverOf(url) : nullptr;
    const auto* images = Zelk::QLMDataControl::resolverAs<Zelk::QLMDataControl::ImageResolver>(handle);
    const QString refusal =
        images && !images->failure().isEmpty() ? QStringLiteral(": ") + images->failure() : QString();
    // All four texts go into one arg call, which replaces the markers in a single pass. With
    // chained calls, a "%2F" inside the URL would be taken for the marker %2 and filled with the
    // next text.
    return QObject::tr("refers to the %1 '%2'%3, which does not resolve%4")
        .arg(kind, url, file.isEmpty() ? QString() : QObject::tr(" (the file '%1')").arg(file), refusal);
}

// A mode is chosen only for a package bitmap that declares a colour space; everything else leaves
// the choice to the default.
int declaredGammaMode(const QString& url)
{
    const ResourceListener* listener = isPackageUrl(url) ? getResourceListener(url) : nullptr;
    if (!listener || listener->getType() != BitmapResourceType)
        return Zelk::IRay::Texture::GAMMA_DEFAULT;
    const std::string colorSpace = listener->getColorSpace();
    if (colorSpace.empty())
        return Zelk::IRay::Texture::GAMMA_DEFAULT;
    // Named without regard to case, as everywhere else.
    const std::string* known = Zelk::QLMData::Desc::findColorSpaceName(colorSpace);
    // The found name has the list's own spelling, so an exact comparison is enough. Only the first
    // entry of the list gives sRGB, which makes the order of that list matter here. An unknown
    // name gives linear, and declaredColorSpaceFault is what reports it.
    return known && *known == Zelk::QLMData::Desc::getColorSpaceName(Zelk::QLMData::Desc::getColorSpaceNames(), 0)
               ? Zelk::IRay::Texture::GAMMA_SRGB
               : Zelk::IRay::Texture::GAMMA_LINEAR;
}

// No value means there is nothing to report, which includes plain files, other resource types and
// bitmaps that declare no colour space. The url is used for the lookup, while written is what the
// message shows.
std::optional<QString> declaredColorSpaceFault(const QString& url, const QString& written)
{
    const ResourceListener* listener = isPackageUrl(url) ? getResourceListener(url) : nullptr;
    if (!listener || listener->getType() != BitmapResourceType)
        return std::nullopt;
    const std::string colorSpace = listener->getColorSpace();
    if (colorSpace.empty() || Zelk::QLMData::Desc::findColorSpaceName(colorSpace))
        return std::nullopt;
    QStringList known;
    // Spaces are taken out of each name before it is listed in the message.
    for (const std::string& name : Zelk::QLMData::Desc::getColorSpaceNames())
        known << QLatin1Char('\'') + QString::fromStdString(name).remove(QLatin1Char(' ')) + QLatin1Char('\'');
    return QObject::tr("refers to the texture '%1', whose bitmap declares the colour space '%2', which is no known "
                       "colour space: the known ones are %3 (in any case)")
        .arg(written, QString::fromStdString(colorSpace), known.join(QStringLiteral(", ")));
}

// Returns a texture only when its image has content. A URL that is neither a package URL nor an
// existing file leaves the image null, and so the texture too.
std::shared_ptr<Zelk::IRay::Texture> createTextureFromUrl(Zelk::IRay::Context* context, const QString& url)
{
    const auto images = context ? context->getImageMgr() : nullptr;
    if (!images)
        return {};
    std::shared_ptr<Zelk::IRay::Image> image;
    if (isPackageUrl(url)) {
        ResourceListener* listener = getResourceListener(url);
        if (!listener || listener->getType() != BitmapResourceType)
            return {};
        // The pixels come through the package canvas provider, by URL.
        image = images->getImageFromBuffer(url.toStdString());
        // An image object alone does not prove that the bitmap resolved: the canvas is null when
        // the provider found no surface.
        if (image && !image->getCanvas())
            return {};
    } else if (!url.isEmpty() && QFile::exists(url)) {
        image = images->getImageFromFile(url.toStdString());
        // The same test for files: an image without a file name counts as not loaded.
        if (image && image->getFileName().empty())
            return {};
    }
    std::shared_ptr<Zelk::IRay::Texture> texture = image ? Zelk::IRay::Texture::create(context, image) : nullptr;
    // A texture that refuses its gamma mode is dropped, so none is handed out with a different
    // mode from the declared one. For a plain file the mode is GAMMA_DEFAULT.
    if (texture && !texture->setGammaMode(declaredGammaMode(url)))
        return nullptr;
    return texture;
}

std::shared_ptr<Zelk::IRay::LightProfile> createLightProfileFromUrl(Zelk::IRay::Context* context, const QString& url)
{
    const auto manager = context ? context->getLightProfileMgr() : nullptr;
    // Without a manager the path stays empty, so the next line returns before it uses the manager.
    // The runtime gets a file path and never the package URL.
    const QString path = manager ? resolveResourceFilePath(url, LightProfileResourceType) : QString();
    return path.isEmpty() ? nullptr : manager->getLightProfile(path.toStdString());
}

std::shared_ptr<Zelk::IRay::BSDFMeasurement> createBSDFMeasurementFromUrl(Zelk::IRay::Context* context,
                                                                          const QString& url)
{
    // Works as for light profiles, with the other resource type: a package URL must name a
    // "bsdfmeasurement" resource.
    const auto manager = context ? context->getBSDFMeasurementMgr() : nullptr;
    const QString path = manager ? resolveResourceFilePath(url, BSDFMeasurementResourceType) : QString();
    return path.isEmpty() ? nullptr : manager->getBSDFMeasurement(path.toStdString());
}

// The provider holds no state and resolves the key anew on each request, so it follows changes in
// the packages list.
std::shared_ptr<Zelk::IRay::CanvasProvider> createPackageCanvasProvider()
{
    return std::make_shared<IRayCanvasProviderFromDyxData>();
}

} // namespace Dyx::MDLDataControl
