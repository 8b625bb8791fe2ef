#pragma once
// RGBA8 rows through one 256-entry byte table per channel, per instruction set.

#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

// RGBA8 rows through one 256-entry byte table per channel: out[4 x + c] = tables[256 c +
// in[4 x + c]]. The baseline looks bytes up one by one; the AVX2 loop looks up 32 texels with
// 64 byte shuffles and 28 blends; the AVX-512 loop (BW and VBMI) holds the tables in sixteen
// registers and looks up 64 bytes with eight two-register byte permutes. All give the same
// bytes and write none past the row.
using ByteTableRow = void (*)(const uint8_t* in, uint8_t* out, const uint8_t* tables, uint32_t width);

void lookUpByteTablesSse2(const uint8_t* in, uint8_t* out, const uint8_t* tables, uint32_t width);
void lookUpByteTablesAvx2(const uint8_t* in, uint8_t* out, const uint8_t* tables, uint32_t width);
void lookUpByteTablesAvx512Vbmi(const uint8_t* in, uint8_t* out, const uint8_t* tables, uint32_t width);

inline ByteTableRow byteTableRow(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Sse2: return lookUpByteTablesSse2;
    case SimdLevel::Avx512Vbmi: return lookUpByteTablesAvx512Vbmi;
    default: return lookUpByteTablesAvx2; // AVX2, and AVX-512 without the byte instructions
    }
}

} // namespace Vornik::QuelmCpu
