#pragma once
// Pixel formats: channel count, order and component type, and their properties.

#include <bitset>
#include <cstdint>

namespace Zelk::Surfaces {

// Channel count, channel order and component type of a pixel; values are stored in files.
enum SurfaceFormat : uint32_t {
    PF_UNKNOWN = 0,
    PF_LUM8 = 1,
    PF_LUMALPHA8 = 2,
    PF_RGB8 = 3,
    PF_BGR8 = 4,
    PF_RGBA8 = 5,
    PF_BGRA8 = 6,
    PF_LUM16 = 7,
    PF_LUMALPHA16 = 8,
    PF_RGB16 = 9,
    PF_RGBA16 = 10,
    PF_LUM16F = 11,
    PF_LUMALPHA16F = 12,
    PF_RGB16F = 13,
    PF_RGBA16F = 14,
    PF_LUM32F = 15,
    PF_LUMALPHA32F = 16,
    PF_RGB32F = 17,
    PF_RGBA32F = 18,
};

enum AlphaFormat : uint32_t { AF_PREMULT = 0, AF_STRAIGHT = 1, AF_OPAQUE = 2 };

enum ColorSpace : uint32_t { CS_SRGB = 0, CS_LINEAR = 1 };

// Bit c asks for error-diffusion dithering of channel c where precision is lowered.
using DitherMask = std::bitset<4>;

// Format lookups. Values outside the enumeration behave like PF_UNKNOWN: they come from
// file headers and must never index past the tables.
unsigned getChannelCount(SurfaceFormat format);
SurfaceFormat getComponentType(SurfaceFormat format);
unsigned getBitsPerChannel(SurfaceFormat format);
unsigned getBytesPerChannel(SurfaceFormat format);
unsigned getBytesPerPixel(SurfaceFormat format);
int64_t getSignedRowSize(uint32_t width, SurfaceFormat format, bool positive);
bool hasAlpha(SurfaceFormat format);
bool isColor(SurfaceFormat format);
bool isGrayscale(SurfaceFormat format);
bool isFloatingPoint(SurfaceFormat format);
bool isBGR(SurfaceFormat format);
// 1 16-bit integer, 2 16-bit float, 3 32-bit float; 0 for 8-bit and every two-channel format.
int getPrecisionClass(SurfaceFormat format);
SurfaceFormat makeFormat(SurfaceFormat componentType, unsigned channelCount);

SurfaceFormat getHigherPrecisionFormat(SurfaceFormat format);
SurfaceFormat getFormatWithoutAlpha(SurfaceFormat format);

// Name for diagnostic dumps ("PF_RGBA8", ...; "Unknown" outside the enumeration).
const char* surfaceFormatName(SurfaceFormat format);

struct SurfaceDesc
{
    uint32_t width = 0;
    uint32_t height = 0;
    int64_t stride = 0; // negative: rows run upwards in memory
    SurfaceFormat pixelFormat = PF_UNKNOWN;
    AlphaFormat alphaFormat = AF_STRAIGHT;
    ColorSpace colorSpace = CS_SRGB;
    uint32_t reserved = 0;

    SurfaceDesc() = default;
    SurfaceDesc(uint32_t width, uint32_t height, SurfaceFormat format);
    template <typename Size>
    SurfaceDesc(const Size& size, SurfaceFormat format)
        : SurfaceDesc(uint32_t(size.first), uint32_t(size.second), format)
    {
    }

    bool operator==(const SurfaceDesc& other) const = default;
};

} // namespace Zelk::Surfaces
