#pragma once
// The four formats the engine keeps node images in, and their channel counts and sizes.

#include <cmath>
#include <cstdint>

namespace Vornik::QuelmCpu {

// How the engine keeps node images in memory. Gray images of 8- and 16-bit formats are
// kept as 16-bit, other gray ones as 32-bit float; colour images of 8-bit formats as RGBA8,
// every wider colour format (16-bit and half floats included) as RGBA 32-bit float.
// Integer formats are read as value / 255 or value / 65535.
enum class StorageFormat : uint8_t { Gray16, GrayF32, RGBA8, RGBAF32 };

inline bool storageIsColor(StorageFormat format)
{
    return format == StorageFormat::RGBA8 || format == StorageFormat::RGBAF32;
}

inline uint32_t storageChannels(StorageFormat format)
{
    return storageIsColor(format) ? 4u : 1u;
}

inline uint32_t storageChannelBytes(StorageFormat format)
{
    switch (format) {
    case StorageFormat::RGBA8: return 1;
    case StorageFormat::Gray16: return 2;
    default: return 4;
    }
}

inline uint32_t storageTexelBytes(StorageFormat format)
{
    return storageChannels(format) * storageChannelBytes(format);
}

const char* storageFormatName(StorageFormat format);

// Integer quantisation: round(clamp(v, 0, 1) x max), halves rounding up; NaN gives 0 and
// infinities clamp (native division by zero must not turn into garbage bytes).
inline uint32_t quantiseUnorm(float value, uint32_t max)
{
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; // NaN -> 0
    // Non-negative here, so truncation is the floor; it vectorises where floorf would not.
    return static_cast<uint32_t>(clamped * static_cast<float>(max) + 0.5f);
}

// Half floats round to nearest even (IEEE binary16 through the compiler's _Float16);
// a float above the half range becomes infinity, NaN stays NaN.
uint16_t floatToHalfBits(float value);
float halfBitsToFloat(uint16_t bits);

} // namespace Vornik::QuelmCpu
