#pragma once

#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

// RGBA8 rows through one 256-entry byte table per channel: out[4 x + c] = tables[256 c +
// in[4 x + c]]. The baseline looks bytes up one by one; the AVX-512 loop (BW and VBMI) holds
// the tables in sixteen registers and looks up 64 bytes with eight two-register byte permutes.
// Both give the same bytes and write none past the row.
using ByteTableRow = void (*)(const uint8_t* in, uint8_t* out, const uint8_t* tables, uint32_t width);

void lookUpByteTablesSse2(const uint8_t* in, uint8_t* out, const uint8_t* tables, uint32_t width);
void lookUpByteTablesAvx512Vbmi(const uint8_t* in, uint8_t* out, const uint8_t* tables, uint32_t width);

inline ByteTableRow byteTableRow(SimdLevel level)
{
    return level == SimdLevel::Avx512Vbmi ? lookUpByteTablesAvx512Vbmi : lookUpByteTablesSse2;
}

} // namespace Vornik::QuelmCpu
