#pragma once

#include "image/ColorManagement.h"
#include "image/Surface.h"

#include <memory>
#include <string>

namespace Zelk::Image::Codec {
class SurfaceCodecOptions;
}
namespace Zelk::Resource {
class ResourceImage;
}

namespace Zelk::QLMDataControl {

// Registered (as a QObject) by whoever offers a colour-management engine; nothing in this
// program does.
class IColorManagementEngineProvider
{
public:
    virtual ~IColorManagementEngineProvider() = default;
    virtual std::shared_ptr<ColorManagement::ColorManagementEngine> getColorManagementEngine() = 0;
};

ColorManagement::PixelFormat toColorManagementPixelFormat(Surfaces::SurfaceFormat format);

// Converts the decoded pixels in place into the engine's working space, from the named space
// or from the embedded profile ("[use_embedded_profile]"). The surface may be replaced by a
// wider copy when the transform asks for precision.
void convertImageToWorkingSpace(ColorManagement::ColorManagementEngine& engine,
                                std::shared_ptr<Surfaces::Surface>& surface, const std::string& colorSpace,
                                bool premultipliedAlpha, const Image::Codec::SurfaceCodecOptions& options);

// Stores the readable name of the embedded profile in the image ("Invalid ICC Profile" for one
// the engine rejects); leaves it alone without a profile or without ICC support.
void describeEmbeddedProfile(ColorManagement::ColorManagementEngine& engine,
                             const Image::Codec::SurfaceCodecOptions& options, Zelk::Resource::ResourceImage& image);

} // namespace Zelk::QLMDataControl

namespace Zelk::ColorManagement {

// Applies the transform to every row, in contiguous bands run in parallel; returns when all
// are done. A band's exception cancels the others and reaches the caller.
void parallelApplyTransform(uint32_t width, uint32_t height, PixelFormat format, AlphaMode alpha, int64_t stride,
                            unsigned char* pixels, const ColorSpaceTransform& transform);

} // namespace Zelk::ColorManagement
