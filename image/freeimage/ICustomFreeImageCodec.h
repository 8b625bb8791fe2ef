#pragma once
// A writer that takes the place of a FreeImage plug-in's save for some surfaces.

#include "image/surfaces/Surface.h"

#include <FreeImage.h>

#include <memory>

namespace Zelk::Image::Plugins {

// A writer that takes the place of a FreeImage plug-in's save for some surfaces.
class ICustomFreeImageCodec
{
public:
    virtual ~ICustomFreeImageCodec() = default;
    virtual FREE_IMAGE_TYPE imageType(const std::shared_ptr<Surfaces::Surface>& surface) const = 0;
    virtual Surfaces::SurfaceFormat surfaceFormat(const std::shared_ptr<Surfaces::Surface>& surface) const = 0;
    virtual BOOL save(FreeImageIO* io, FIBITMAP* bitmap, fi_handle handle, int page, int flags, void* data) = 0;
};

} // namespace Zelk::Image::Plugins
