#pragma once
// Writes 8-bit grayscale Targa files, which FreeImage's own writer does not produce.

#include "image/freeimage/ICustomFreeImageCodec.h"

namespace Zelk::Image::Plugins {

// Writes 8-bit grayscale Truevision TGA 2.0 files (image type 3, or 11 run-length
// encoded), which FreeImage's own TGA writer does not produce.
class TGAGrayscaleCodec : public ICustomFreeImageCodec
{
public:
    FREE_IMAGE_TYPE imageType(const std::shared_ptr<Surfaces::Surface>& surface) const override;
    Surfaces::SurfaceFormat surfaceFormat(const std::shared_ptr<Surfaces::Surface>& surface) const override;
    // 0 for a missing bitmap or handle, and for sizes the 16-bit header cannot hold.
    BOOL save(FreeImageIO* io, FIBITMAP* bitmap, fi_handle handle, int page, int flags, void* data) override;
};

// Run-length encoded scanlines, one write per scanline.
void writeRleScanlines(FIBITMAP* bitmap, FreeImageIO* io, fi_handle handle);

} // namespace Zelk::Image::Plugins
