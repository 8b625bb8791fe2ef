#pragma once

#include <cstdint>
#include <functional>

namespace Vornik::QuelmCpu {

// Runs body(first, last) over blocks of rows [0, rows) in parallel in the calling thread's
// task arena (the scheduler's); blocks are disjoint, so a kernel writing only rows
// [first, last) needs no locking. Results must not depend on how rows are split. Blocks hold
// at least `grain` rows unless fewer are left.
void parallelRows(uint32_t rows, const std::function<void(uint32_t first, uint32_t last)>& body, uint32_t grain = 8);

} // namespace Vornik::QuelmCpu
