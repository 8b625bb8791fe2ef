/*
 * Maps surface formats to the colour engine's formats, converts decoded pixels to the working
 * space and names embedded profiles. The conversion first obtains a transform, then widens the
 * surface if the transform asks for it, and last applies the transform to the surface's own
 * memory. Both the conversion and the naming read the profile from the codec options, so these
 * must already have been filled by decoding.
 */
#include "control/qlm/resources/ColourConversion.h"

#include "image/surfaces/ResourceImage.h"
#include "image/codecs/SurfaceCodecOptions.h"

namespace Zelk::QLMDataControl {

using namespace ColorManagement;

PixelFormat toColorManagementPixelFormat(Surfaces::SurfaceFormat format)
{
    // Channel order and depth carry over unchanged. Formats outside the list come back as RGB8, so
    // the result alone does not tell whether a format was known.
    switch (format) {
    case Surfaces::PF_LUM8: return Gray8;
    case Surfaces::PF_LUMALPHA8: return GrayAlpha8;
    case Surfaces::PF_RGB8: return RGB8;
    case Surfaces::PF_BGR8: return BGR8;
    case Surfaces::PF_RGBA8: return RGBA8;
    case Surfaces::PF_BGRA8: return BGRA8;
    case Surfaces::PF_LUM16: return Gray16;
    case Surfaces::PF_LUMALPHA16: return GrayAlpha16;
    case Surfaces::PF_RGB16: return RGB16;
    case Surfaces::PF_RGBA16: return RGBA16;
    case Surfaces::PF_LUM16F: return Gray16F;
    case Surfaces::PF_LUMALPHA16F: return GrayAlpha16F;
    case Surfaces::PF_RGB16F: return RGB16F;
    case Surfaces::PF_RGBA16F: return RGBA16F;
    case Surfaces::PF_LUM32F: return Gray32F;
    case Surfaces::PF_LUMALPHA32F: return GrayAlpha32F;
    case Surfaces::PF_RGB32F: return RGB32F;
    case Surfaces::PF_RGBA32F: return RGBA32F;
    default: return RGB8;
    }
}

void convertImageToWorkingSpace(ColorManagementEngine& engine, std::shared_ptr<Surfaces::Surface>& surface,
                                const std::string& colorSpace, bool premultipliedAlpha,
                                const Image::Codec::SurfaceCodecOptions& options)
{
    std::shared_ptr<const ColorSpaceTransform> transform;
    // A named space is converted with the names of both ends; the special name takes the source
    // space from the profile bytes instead. A null transform leaves the pixels as they are.
    if (colorSpace != ColorManagementEngine::useEmbeddedProfileName()) {
        transform = engine.createTransform(colorSpace, engine.getWorkingColorSpace());
    } else {
        const QByteArray profile = options.getICCProfile();
        transform = engine.createTransformFromICCProfile(reinterpret_cast<const uint8_t*>(profile.constData()),
                                                         static_cast<uint32_t>(profile.size()));
    }
    // A surface without rows has nothing to convert, nor to widen.
    if (!transform || transform->isNoOp() || !surface || !surface->hasPixels() || surface->desc.height == 0 ||
        surface->desc.width == 0)
        return;
    // Widening comes before the transform so that its results are not rounded to the narrow
    // format. If there is no wider format, the same one comes back and the transform runs at the
    // existing depth.
    if (transform->needsHigherPrecision()) {
        const Surfaces::SurfaceFormat wider = Surfaces::getHigherPrecisionFormat(surface->desc.pixelFormat);
        if (wider != surface->desc.pixelFormat) {
            Surfaces::Surface converted;
            surface->convert(converted, wider, Surfaces::DitherMask());
            // The parameter is a reference, so the caller receives the wide surface, while other
            // holders of the old one keep the unconverted pixels. The description is read again
            // below because format and stride may have changed.
            surface = Surfaces::makeSharedSurface(std::move(converted));
            if (!surface)
                return;
        }
    }
    parallelApplyTransform(surface->desc.width, surface->desc.height,
                           toColorManagementPixelFormat(surface->desc.pixelFormat),
                           premultipliedAlpha ? Premultiplied : Straight, surface->desc.stride,
                           surface->pixels, *transform);
}

void describeEmbeddedProfile(ColorManagementEngine& engine, const Image::Codec::SurfaceCodecOptions& options,
                             Zelk::Resource::ResourceImage& image)
{
    if (!engine.supportsICCProfiles() || !options.hasICCProfile())
        return;
    // This local array must outlive both engine calls, since the byte pointer refers into it.
    const QByteArray profile = options.getICCProfile();
    const auto count = static_cast<uint32_t>(profile.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(profile.constData());
    const std::string description = engine.isValidICCProfile(bytes, count)
                                        ? engine.getICCProfileDescription(bytes, count)
                                        : std::string("Invalid ICC Profile");
    image.setIccProfileName(QString::fromStdString(description));
}

} // namespace Zelk::QLMDataControl
