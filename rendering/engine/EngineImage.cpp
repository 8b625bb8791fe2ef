#include "rendering/engine/EngineImage.h"

#include <cstring>
#include <limits>
#include <optional>

namespace Dyx::Engine {

using namespace Zelk::Surfaces;

namespace {

struct EngineFormat
{
    uint8_t code;
    uint8_t channelOrder;
};

std::optional<EngineFormat> engineFormatOf(SurfaceFormat format)
{
    switch (format) {
    case PF_LUM8:
        return EngineFormat{QuelmPixelFormat_Gray8, 0};
    case PF_RGBA8:
        return EngineFormat{QuelmPixelFormat_RGBA8, QUELM_CHANNEL_ORDER_RGBA};
    case PF_BGRA8:
        return EngineFormat{QuelmPixelFormat_RGBA8, QUELM_CHANNEL_ORDER_BGRA};
    case PF_LUM16:
        return EngineFormat{QuelmPixelFormat_Gray16, 0};
    case PF_RGBA16:
        return EngineFormat{QuelmPixelFormat_RGBA16, QUELM_CHANNEL_ORDER_RGBA};
    case PF_LUM16F:
        return EngineFormat{QuelmPixelFormat_Gray16F, 0};
    case PF_RGBA16F:
        return EngineFormat{QuelmPixelFormat_RGBA16F, QUELM_CHANNEL_ORDER_RGBA};
    case PF_LUM32F:
        return EngineFormat{QuelmPixelFormat_Gray32F, 0};
    case PF_RGBA32F:
        return EngineFormat{QuelmPixelFormat_RGBA32F, QUELM_CHANNEL_ORDER_RGBA};
    default:
        return std::nullopt;
    }
}

SurfaceFormat surfaceFormatOf(uint8_t code, uint8_t channelOrder)
{
    switch (code & QUELM_PIXEL_FORMAT_MASK) {
    case 0x00:
    case 0x04:
        return channelOrder == QUELM_CHANNEL_ORDER_BGRA ? PF_BGRA8 : PF_RGBA8;
    case 0x0C:
        return PF_LUM8;
    case 0x10:
    case 0x14:
        return PF_RGBA16;
    case 0x1C:
        return PF_LUM16;
    case 0x40:
    case 0x44:
        return PF_RGBA32F;
    case 0x4C:
        return PF_LUM32F;
    case 0x50:
    case 0x54:
        return PF_RGBA16F;
    case 0x5C:
        return PF_LUM16F;
    default:
        return PF_UNKNOWN;
    }
}

// Four-channel codes whose channel order the surfaces cannot express need reordering.
bool needsReordering(const QuelmImage_& image)
{
    return (image.pixelFormat & 0x0F) == 0 && image.channelOrder != QUELM_CHANNEL_ORDER_RGBA &&
           image.channelOrder != QUELM_CHANNEL_ORDER_BGRA;
}

// Moves whole channels: a channel of a wider format is reordered as one unit, never split.
void swizzleChannels(uint8_t channelOrder, const unsigned char* source, unsigned char* destination,
                     uint64_t pixelCount, unsigned channelBytes)
{
    const unsigned pixelBytes = 4 * channelBytes;
    for (uint64_t pixel = 0; pixel < pixelCount; ++pixel) {
        const unsigned char* from = source + pixel * pixelBytes;
        unsigned char* to = destination + pixel * pixelBytes;
        for (unsigned channel = 0; channel < 4; ++channel) {
            const unsigned position = (channelOrder >> (2 * channel)) & 3u;
            std::memcpy(to + channel * channelBytes, from + position * channelBytes, channelBytes);
        }
    }
}

std::shared_ptr<Surface> reorderedCopy(const QuelmImage_& image)
{
    const SurfaceDesc desc = imageSurfaceDesc(image);
    Surface copy(desc, 64);
    const unsigned channelBytes = getBytesPerPixel(desc.pixelFormat) / 4;
    const auto* source = static_cast<const unsigned char*>(image.pixels);
    const uint64_t pixelCount = uint64_t(image.width) * image.height;
    if (channelBytes == 1) {
        const unsigned positions[4] = {image.channelOrder & 3u, (image.channelOrder >> 2) & 3u,
                                       (image.channelOrder >> 4) & 3u, (image.channelOrder >> 6) & 3u};
        swizzleRGBA8(positions, source, copy.pixels, pixelCount * 4);
    } else {
        swizzleChannels(image.channelOrder, source, copy.pixels, pixelCount, channelBytes);
    }
    return makeSharedSurface(std::move(copy));
}

} // namespace

void swizzleRGBA8(const unsigned positions[4], const unsigned char* source, unsigned char* destination,
                  uint64_t byteCount)
{
    for (uint64_t group = 0; group + 4 <= byteCount; group += 4) {
        for (unsigned k = 0; k < 4; ++k)
            destination[group + k] = source[group + (positions[k] & 3u)];
    }
}

SurfaceDesc imageSurfaceDesc(const QuelmImage_& image)
{
    SurfaceDesc desc;
    desc.width = image.width;
    desc.height = image.height;
    desc.pixelFormat = surfaceFormatOf(image.pixelFormat, image.channelOrder);
    desc.stride = int64_t(getBytesPerPixel(desc.pixelFormat)) * image.width;
    desc.alphaFormat = AF_STRAIGHT;
    return desc;
}

SurfaceImage::SurfaceImage(const std::shared_ptr<Surface>& source)
    : surface(source)
{
    if (!surface)
        return;
    const std::optional<EngineFormat> format = engineFormatOf(surface->desc.pixelFormat);
    // The record holds 16-bit sizes: a larger surface would be read as a smaller, garbled one.
    constexpr uint32_t largest = std::numeric_limits<uint16_t>::max();
    if (!format || surface->desc.width > largest || surface->desc.height > largest)
        return;
    // The engine reads packed rows, top row first.
    if (surface->desc.stride != int64_t(surface->getRowSize())) {
        SurfaceDesc packed = surface->desc;
        packed.stride = surface->getRowSize();
        Surface copy(packed, 64);
        surface->copyPixelsTo(copy);
        surface = makeSharedSurface(std::move(copy));
    }
    image.pixels = surface->pixels;
    image.width = uint16_t(surface->desc.width);
    image.height = uint16_t(surface->desc.height);
    image.pixelFormat = format->code;
    image.channelOrder = format->channelOrder;
    image.mipmapCount = 1;
}

EngineImageView::EngineImageView(const QuelmImage_& source)
    : image(source)
{
    if (needsReordering(image))
        surface = reorderedCopy(image);
    else
        surface = std::make_shared<Surface>(static_cast<unsigned char*>(image.pixels), imageSurfaceDesc(image));
}

std::shared_ptr<Surface> surfaceFromImage(QuelmImage_& image, std::function<void()> release)
{
    std::shared_ptr<Surface> surface;
    if (needsReordering(image)) {
        surface = reorderedCopy(image);
        // The engine's memory is no longer needed; an empty release throws, after the copy.
        release();
    } else {
        surface = makeSharedSurface(
            Surface(static_cast<unsigned char*>(image.pixels), imageSurfaceDesc(image), release));
    }
    image = QuelmImage_{};
    return surface;
}

} // namespace Dyx::Engine
