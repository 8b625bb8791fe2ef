#pragma once
// Rows of 8- and 16-bit codes to and from floats, the same bits on every instruction set.

#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

// Rows of integer codes to and from floats, per instruction set: loads give code / max (255
// or 65535) rounded as the float division rounds it, stores round(clamp(v, 0, 1) x max) with
// halves up and NaN as 0. All levels give the same bits (RowCodesAvx2.cpp and
// RowCodesAvx512.cpp are compiled for their instruction sets; the SSE2 loops live in
// RowAccess.cpp).
struct RowCodeConversions {
    void (*load8)(const uint8_t* codes, float* values, uint32_t count);
    void (*load16)(const uint16_t* codes, float* values, uint32_t count);
    void (*store8)(const float* values, uint8_t* codes, uint32_t count);
    void (*store16)(const float* values, uint16_t* codes, uint32_t count);
};

const RowCodeConversions& rowCodeConversionsSse2();
const RowCodeConversions& rowCodeConversionsAvx2();
const RowCodeConversions& rowCodeConversionsAvx512();

inline const RowCodeConversions& rowCodeConversions(SimdLevel level)
{
    if (level >= SimdLevel::Avx512)
        return rowCodeConversionsAvx512();
    return level == SimdLevel::Avx2 ? rowCodeConversionsAvx2() : rowCodeConversionsSse2();
}

} // namespace Vornik::QuelmCpu
