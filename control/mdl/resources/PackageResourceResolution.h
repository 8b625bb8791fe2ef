#pragma once
// Package and file URLs of MDL graphs resolved to files, listeners, images and runtime resources.

// moc cannot read <compare>, which the tile type needs.
#ifndef Q_MOC_RUN
#include "core/UVTileCoordinate.h"
#endif
#include "data/object/BaseObject.h"
#include "data/object/SecuredObject.h"

#include <QSharedPointer>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace Zelk::IRay {
class BSDFMeasurement;
class CanvasProvider;
class Context;
class LightProfile;
class Texture;
} // namespace Zelk::IRay
namespace Zelk::QLMDataControl {
class ResourceListener;
}
namespace Zelk::Resource {
class ResourceImage;
}
namespace Zelk::Surfaces {
class Surface;
}

// Resources that MDL graphs name by URL: a package resource ("pkg://", compared
// case-sensitively) or a plain file path. Main thread; nothing here logs or caches: a URL
// that does not resolve gives an empty result and the caller decides.
namespace Dyx::MDLDataControl {

bool isPackageUrl(const QString& url);

// A relative file path of a graph resolves against the folder of the package file that holds
// the object (the node naming it), never against the working folder: the path made absolute
// there. Package URLs, absolute and empty paths, and paths of objects in no package file come
// back unchanged.
QString resolveAgainstPackage(const QString& url, const Zelk::Data::BaseObject* holder);

// The package object the URL designates among the open packages; empty without one.
Zelk::Data::DataPointerBox<Zelk::Data::BaseObject> resolvePackageUrl(const QString& url);
// The listener of the resource the URL designates (attached when missing); null when the
// URL names nothing in the live data tree.
Zelk::QLMDataControl::ResourceListener* getResourceListener(const QString& url);
// The tile a resource is read from: its first UDIM tile, else (0, 0).
Zelk::Core::UVTileCoordinate getResourceTile(Zelk::QLMDataControl::ResourceListener* listener);
// The decoded image of a "bitmap" package resource (tile as above); empty otherwise.
QSharedPointer<Zelk::Resource::ResourceImage> getBitmapResourceImage(const QString& url);
std::shared_ptr<Zelk::Surfaces::Surface> getBitmapSurface(const QString& url);
// The existing file behind the URL: a package resource of exactly that type, or a plain
// path; empty when there is none.
QString resolveResourceFilePath(const QString& url, const std::string& resourceType);
// "refers to the <kind> '<url>' (the file '<file>'), which does not resolve[: <reason>]": the
// file the package URL's resource names is named (from the package's folder when it lies below
// it), since one that exists may be no file of the kind; the reason is its codec's refusal of
// a bitmap's file.
QString unresolvedResourceText(const QString& kind, const QString& url);

// The gamma mode (Zelk::IRay::Texture's numbering) that the colour space a package bitmap
// declares gives its textures: "sRGB" (in any case) is sRGB, any other declared space linear (the pixels
// hold their values as they are), none declared default (the pixels' type decides). Default
// for a file path and for a URL that names no bitmap.
int declaredGammaMode(const QString& url);
// Why a texture of the URL cannot take its bitmap resource's gamma: the colour space the
// resource declares is none of the known names (Zelk::QLMData::Desc::findColorSpaceName), and
// would pass for linear. The texture is named as `written`; none for a known or no name, or a
// URL that names no bitmap resource. Every road to a texture (a texture_2d value, a
// texture_2d call, the name a call is given) is held to it.
[[nodiscard]] std::optional<QString> declaredColorSpaceFault(const QString& url, const QString& written);

// Runtime elements of a URL; empty when the URL does not resolve or the file cannot be
// read. A texture is made only over an image that holds pixels (a package bitmap whose
// canvas came through the package canvas provider, or a decoded file); it starts with the
// declared gamma mode of the URL, whatever road reached it, and a caller that states a gamma
// of its own sets it over that.
std::shared_ptr<Zelk::IRay::Texture> createTextureFromUrl(Zelk::IRay::Context* context, const QString& url);
std::shared_ptr<Zelk::IRay::LightProfile> createLightProfileFromUrl(Zelk::IRay::Context* context, const QString& url);
std::shared_ptr<Zelk::IRay::BSDFMeasurement> createBSDFMeasurementFromUrl(Zelk::IRay::Context* context,
                                                                          const QString& url);

// The canvas provider that gives the runtime's image manager the pixels of package bitmaps,
// by URL. The evaluator component registers one.
std::shared_ptr<Zelk::IRay::CanvasProvider> createPackageCanvasProvider();

} // namespace Dyx::MDLDataControl
