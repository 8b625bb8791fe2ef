#pragma once
// Converts decoded resource images into the colour engine's working space; embedded profile names.

#include "colour/ColorManagementEngineProvider.h"
#include "image/surfaces/Surface.h"

#include <memory>
#include <string>

namespace Zelk::Image::Codec {
class SurfaceCodecOptions;
}
namespace Zelk::Resource {
class ResourceImage;
}

namespace Zelk::QLMDataControl {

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
