#include "platform/quelm_engine/src/image/StorageFormat.h"

#include <cstring>

namespace Vornik::QuelmCpu {

namespace {
// Clang before 15 has no _Float16 on x86 (the fuzz build uses clang 14); its __fp16 stores
// the same IEEE binary16 and converts through the same rounding (but cannot be returned,
// hence the copies).
#if defined(__clang__) && __clang_major__ < 15
using Half = __fp16;
#else
using Half = _Float16;
#endif
} // namespace

const char* storageFormatName(StorageFormat format)
{
    switch (format) {
    case StorageFormat::Gray16: return "Gray16";
    case StorageFormat::GrayF32: return "GrayF32";
    case StorageFormat::RGBA8: return "RGBA8";
    case StorageFormat::RGBAF32: return "RGBAF32";
    }
    return "?";
}

uint16_t floatToHalfBits(float value)
{
    const Half half = static_cast<Half>(value);
    uint16_t bits;
    std::memcpy(&bits, &half, sizeof bits);
    return bits;
}

float halfBitsToFloat(uint16_t bits)
{
    Half half;
    std::memcpy(&half, &bits, sizeof half);
    return static_cast<float>(half);
}

} // namespace Vornik::QuelmCpu
