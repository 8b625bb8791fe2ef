#pragma once
// Reads or writes one image on the device it was created for.

#include "image/surfaces/Surface.h"

#include <memory>

namespace Zelk::Image::Codec {

class SurfaceCodecOptions;

// Reads or writes one image on the device it was created for (not owned).
class SurfaceCodec
{
public:
    virtual ~SurfaceCodec() = default;
    // On true the surface holds the image; it may be empty when the stream holds none.
    virtual bool read(std::shared_ptr<Surfaces::Surface>& surface, SurfaceCodecOptions* options) = 0;
    virtual bool write(const std::shared_ptr<Surfaces::Surface>& surface, const SurfaceCodecOptions* options) = 0;
};

} // namespace Zelk::Image::Codec
