#pragma once

#include <cstdint>

namespace Vornik::QuelmCpu {

// Instruction sets the kernels have row loops for: the x86-64 baseline SSE2 and AVX2. The
// loops of both levels give the same bits (the same single-precision operations per value in
// the same order, never contracted to FMA); AVX2 only does eight values at once.
enum class SimdLevel : uint8_t { Sse2, Avx2 };

// The widest level this processor and system run, found once.
SimdLevel hostSimdLevel();

} // namespace Vornik::QuelmCpu
