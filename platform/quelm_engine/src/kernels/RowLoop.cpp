#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <tbb/blocked_range.h>
#include <memory>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace Vornik::QuelmCpu {

void parallelRows(uint32_t rows, const std::function<void(uint32_t first, uint32_t last)>& body, uint32_t grain)
{
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, rows, grain),
                      [&](const tbb::blocked_range<uint32_t>& range) { body(range.begin(), range.end()); });
}

uint32_t parallelWorkers()
{
    return static_cast<uint32_t>(tbb::this_task_arena::max_concurrency());
}

float* threadRowScratch(std::size_t floats)
{
    thread_local std::unique_ptr<float[]> buffer;
    thread_local std::size_t capacity = 0;
    if (capacity < floats) {
        buffer.reset(new float[floats]);
        capacity = floats;
    }
    return buffer.get();
}

} // namespace Vornik::QuelmCpu
