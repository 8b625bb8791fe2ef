/*
 * Answers questions about a pixel format from two tables indexed by the format's value: channel
 * count and component type. The component type is itself a format, the one-channel member of the
 * same family, so byte sizes are worked out from it alone. makeFormat goes the other way, from
 * component type and channel count back to a format, and getHigherPrecisionFormat uses both
 * directions. The functions keep no state and can be called in any order.
 */
#include "image/surfaces/SurfaceFormat.h"

namespace Zelk::Surfaces {

namespace {

// One more than the 19 enumerators; the spare entry 19 holds zeros and so reads as PF_UNKNOWN.
constexpr uint32_t kTableSize = 20;
constexpr unsigned kChannelCounts[kTableSize] = {0, 1, 2, 3, 3, 4, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 0};
constexpr uint32_t kComponentTypes[kTableSize] = {0, 1, 1, 1, 1, 1, 1, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 0};

// Indexed by channel count, 0 to 4. Three and four channels give RGB order, so a BGR format never
// comes out of these tables.
constexpr SurfaceFormat kFormats8[5] = {PF_UNKNOWN, PF_LUM8, PF_LUMALPHA8, PF_RGB8, PF_RGBA8};
constexpr SurfaceFormat kFormats16[5] = {PF_UNKNOWN, PF_LUM16, PF_LUMALPHA16, PF_RGB16, PF_RGBA16};
constexpr SurfaceFormat kFormats16F[5] = {PF_UNKNOWN, PF_LUM16F, PF_LUMALPHA16F, PF_RGB16F, PF_RGBA16F};
constexpr SurfaceFormat kFormats32F[5] = {PF_UNKNOWN, PF_LUM32F, PF_LUMALPHA32F, PF_RGB32F, PF_RGBA32F};

// Indexed by the format's value, so the order must follow the enumeration.
constexpr const char* kFormatNames[19] = {
    "PF_UNKNOWN", "PF_LUM8", "PF_LUMALPHA8", "PF_RGB8", "PF_BGR8", "PF_RGBA8", "PF_BGRA8",
    "PF_LUM16", "PF_LUMALPHA16", "PF_RGB16", "PF_RGBA16", "PF_LUM16F", "PF_LUMALPHA16F",
    "PF_RGB16F", "PF_RGBA16F", "PF_LUM32F", "PF_LUMALPHA32F", "PF_RGB32F", "PF_RGBA32F"};

} // namespace

unsigned getChannelCount(SurfaceFormat format)
{
    return format < kTableSize ? kChannelCounts[format] : 0;
}

SurfaceFormat getComponentType(SurfaceFormat format)
{
    return format < kTableSize ? SurfaceFormat(kComponentTypes[format]) : PF_UNKNOWN;
}

unsigned getBitsPerChannel(SurfaceFormat format)
{
    return getBytesPerChannel(format) * 8;
}

unsigned getBytesPerChannel(SurfaceFormat format)
{
    switch (getComponentType(format)) {
    case PF_LUM8: return 1;
    case PF_LUM16:
    case PF_LUM16F: return 2;
    case PF_LUM32F: return 4;
    default: return 0;
    }
}

unsigned getBytesPerPixel(SurfaceFormat format)
{
    // PF_RGB16F has 3 channels of 2 bytes, so 6; an unknown format gives 0.
    return getChannelCount(format) * getBytesPerChannel(format);
}

int64_t getSignedRowSize(uint32_t width, SurfaceFormat format, bool positive)
{
    // Widened to a signed type before the sign is applied, so that 10 pixels of PF_RGB8 give 30 or
    // -30 and not a wrapped unsigned value.
    const int64_t size = int64_t(uint32_t(width * getBytesPerPixel(format)));
    return positive ? size : -size;
}

bool hasAlpha(SurfaceFormat format)
{
    const unsigned n = getChannelCount(format);
    return n == 2 || n == 4;
}

bool isColor(SurfaceFormat format)
{
    return getChannelCount(format) >= 3;
}

bool isGrayscale(SurfaceFormat format)
{
    return getChannelCount(format) <= 2;
}

bool isFloatingPoint(SurfaceFormat format)
{
    return format >= PF_LUM16F;
}

bool isBGR(SurfaceFormat format)
{
    return format == PF_BGR8 || format == PF_BGRA8;
}

int getPrecisionClass(SurfaceFormat format)
{
    switch (format) {
    case PF_LUM16:
    case PF_RGB16:
    case PF_RGBA16:
        return 1;
    case PF_LUM16F:
    case PF_RGB16F:
    case PF_RGBA16F:
        return 2;
    case PF_LUM32F:
    case PF_RGB32F:
    case PF_RGBA32F:
        return 3;
    default:
        return 0;
    }
}

SurfaceFormat makeFormat(SurfaceFormat componentType, unsigned channelCount)
{
    // Keeps the index inside the five-entry tables. A count of 0 passes and finds PF_UNKNOWN
    // there.
    if (channelCount > 4)
        return PF_UNKNOWN;
    switch (componentType) {
    case PF_LUM8: return kFormats8[channelCount];
    case PF_LUM16: return kFormats16[channelCount];
    case PF_LUM16F: return kFormats16F[channelCount];
    case PF_LUM32F: return kFormats32F[channelCount];
    default: return PF_UNKNOWN;
    }
}

SurfaceFormat getHigherPrecisionFormat(SurfaceFormat format)
{
    if (format == PF_UNKNOWN || format > PF_RGBA32F)
        return format;
    const SurfaceFormat component = getComponentType(format);
    // 8-bit goes to 16-bit integer, and both 16-bit kinds go to 32-bit float, which maps to
    // itself. PF_BGR8 becomes PF_RGB16, so the channel order can change along with the precision.
    const SurfaceFormat wider = component == PF_LUM8 ? PF_LUM16 : PF_LUM32F;
    return makeFormat(wider, getChannelCount(format));
}

SurfaceFormat getFormatWithoutAlpha(SurfaceFormat format)
{
    switch (format) {
    case PF_RGBA8: return PF_RGB8;
    case PF_BGRA8: return PF_BGR8;
    case PF_RGBA16: return PF_RGB16;
    case PF_RGBA16F: return PF_RGB16F;
    case PF_RGBA32F: return PF_RGB32F;
    default: return format;
    }
}

const char* surfaceFormatName(SurfaceFormat format)
{
    return format <= PF_RGBA32F ? kFormatNames[format] : "Unknown";
}

SurfaceDesc::SurfaceDesc(uint32_t w, uint32_t h, SurfaceFormat format)
    : width(w), height(h), stride(getSignedRowSize(w, format, true)), pixelFormat(format)
{
}

} // namespace Zelk::Surfaces
