#pragma once
// The instruction-set levels that kernels have row loops for, and the one this host runs.

#include <cstdint>

namespace Vornik::QuelmCpu {

// Instruction sets the kernels have row loops for: the x86-64 baseline SSE2, AVX2, AVX-512
// (F, DQ, VL: FX-map drawers, row code conversions, grayscale groups) and AVX-512 with the byte
// instructions (BW, VBMI) for byte table lookups. The loops of every level give the same bits
// (the same single-precision operations per value in the same order, never contracted to FMA);
// the wider levels only do more values at once.
enum class SimdLevel : uint8_t { Sse2, Avx2, Avx512, Avx512Vbmi };

// The widest level this processor and system run, up to `widest` (the widest a kernel has
// loops for), found once.
SimdLevel hostSimdLevel(SimdLevel widest = SimdLevel::Avx2);

} // namespace Vornik::QuelmCpu
