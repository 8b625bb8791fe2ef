#include "platform/quelm_engine/src/image/StorageFormat.h"

#include <bit>

namespace Vornik::QuelmCpu {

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
    return std::bit_cast<uint16_t>(static_cast<_Float16>(value));
}

float halfBitsToFloat(uint16_t bits)
{
    return static_cast<float>(std::bit_cast<_Float16>(bits));
}

} // namespace Vornik::QuelmCpu
