/*
 * Makes an image surface from a canvas, either directly over the canvas's memory or as a copy of
 * its own. The byte totals of both sides are worked out first: they decide whether sharing is
 * allowed and whether there are pixels to copy.
 */
#include "mdl/wrapper/images/SurfaceData.h"

#include "mdl/wrapper/images/Canvas.h"
#include "mdl/wrapper/images/PixelTypes.h"

#include "image/surfaces/Surface.h"

#include <cstring>
#include <new>

namespace Zelk::IRay {

namespace {

// PT_FLOAT32_4 and PT_COLOR fit the default of four floats. PT_SINT32, PT_RGBEA and PT_FLOAT32_2
// land there too with smaller pixels, so their sizes disagree: sharing is refused and a copy comes
// out black.
Surfaces::SurfaceFormat surfaceFormatOf(int pixelType)
{
    using namespace Surfaces;
    switch (pixelType) {
    case PT_SINT8: return PF_LUM8;
    case PT_RGB: return PF_RGB8;
    case PT_RGBA:
    case PT_RGBE: return PF_RGBA8;
    case PT_RGB_16: return PF_RGB16;
    case PT_RGBA_16: return PF_RGBA16;
    case PT_RGB_FP:
    case PT_FLOAT32_3: return PF_RGB32F;
    case PT_FLOAT32: return PF_LUM32F;
    default: return PF_RGBA32F;
    }
}

} // namespace

std::shared_ptr<SurfaceData> SurfaceData::create(const std::shared_ptr<Canvas>& canvas, int mode)
{
    // Surface sizes have 32 bits, so larger canvases are turned away before the casts below could
    // cut them short.
    if (!canvas || !canvas->data || (mode != 0 && mode != 1) || canvas->width > UINT32_MAX ||
        canvas->height > UINT32_MAX)
        return nullptr;
    const Surfaces::SurfaceDesc desc(uint32_t(canvas->width), uint32_t(canvas->height),
                                     surfaceFormatOf(canvas->pixelType));
    // Multiplied in 64 bits: 65536 by 65536 pixels of 4 bytes are 2^34 bytes, which would wrap to
    // 0 in 32 bits.
    const uint64_t surfaceBytes = uint64_t(Surfaces::getBytesPerPixel(desc.pixelFormat)) * desc.width * desc.height;
    const uint64_t canvasBytes = uint64_t(getPixelTypeSize(canvas->pixelType)) * canvas->width * canvas->height;
    auto result = std::make_shared<SurfaceData>();
    if (mode == 1) {
        // A shared surface must not reach past the canvas's memory.
        if (canvasBytes < surfaceBytes)
            return nullptr;
        result->surface = std::make_shared<Surfaces::Surface>(canvas->data, desc);
        result->canvas = canvas;
        return result;
    }
    try {
        result->surface = std::make_shared<Surfaces::Surface>(desc, 64);
    } catch (const std::bad_alloc&) {
        // Too little memory for the copy is reported like unusable input, with an empty pointer.
        return nullptr;
    }
    // Sizes that disagree leave nothing to copy: the surface is black rather than undefined.
    if (canvasBytes != surfaceBytes)
        result->surface->clear();
    else
        for (uint32_t y = 0; y < desc.height; ++y)
            std::memcpy(result->surface->row(y), canvas->data + uint64_t(y) * result->surface->getRowSize(),
                        result->surface->getRowSize());
    return result;
}

} // namespace Zelk::IRay
