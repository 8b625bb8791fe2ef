#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <tbb/blocked_range.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace Vornik::QuelmCpu {

namespace {

// Set while runRowsSerially runs work on this thread: the stop its blocks look at.
thread_local const std::function<bool()>* serialStop = nullptr;
// Set while runWithRowProgress runs work on this thread, outside the loops it starts.
using RowsHeard = std::function<void(uint32_t, uint32_t)>;
thread_local const RowsHeard* rowsHeard = nullptr;

// Sets a thread-local setting for its lifetime, however the scope ends.
template <class T>
class ScopedSetting {
public:
    ScopedSetting(T& setting, T value) : setting_(setting), outer_(std::exchange(setting, value)) {}
    ~ScopedSetting() { setting_ = outer_; }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    T& setting_;
    T outer_;
};

void runBlocks(uint32_t rows, const std::function<void(uint32_t first, uint32_t last)>& body, uint32_t grain)
{
    if (serialStop) {
        // A few blocks, as the threading library splits a range for one thread, so that a stop
        // still skips most of a long loop.
        const uint32_t block = std::max({grain, 1u, (rows + 3) / 4});
        for (uint32_t first = 0; first < rows && !(*serialStop)(); first += block)
            body(first, std::min(rows, first + block));
        return;
    }
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, rows, grain),
                      [&](const tbb::blocked_range<uint32_t>& range) { body(range.begin(), range.end()); });
}

} // namespace

void parallelRows(uint32_t rows, const std::function<void(uint32_t first, uint32_t last)>& body, uint32_t grain)
{
    if (!rowsHeard || rows == 0) {
        runBlocks(rows, body, grain);
        return;
    }
    // The loops the blocks start are not heard: each would count from 0 again.
    const RowsHeard* const heard = rowsHeard;
    const ScopedSetting<const RowsHeard*> unheard(rowsHeard, nullptr);
    const std::thread::id starter = std::this_thread::get_id();
    std::atomic<uint32_t> done{0};
    uint32_t lastStep = 0; // the starting thread's alone
    runBlocks(
        rows,
        [&](uint32_t first, uint32_t last) {
            body(first, last);
            const uint32_t now = done.fetch_add(last - first, std::memory_order_relaxed) + (last - first);
            if (std::this_thread::get_id() != starter)
                return;
            const uint32_t step = uint32_t(uint64_t(now) * 64 / rows);
            if (step > lastStep) {
                lastStep = step;
                (*heard)(now, rows);
            }
        },
        grain);
}

void runWithRowProgress(const std::function<void(uint32_t done, uint32_t rows)>& heard,
                        const std::function<void()>& work)
{
    const ScopedSetting<const RowsHeard*> heardHere(rowsHeard, &heard);
    work();
}

void runAsRowsOf(uint32_t first, uint32_t rows, uint32_t height, const std::function<void()>& work)
{
    if (!rowsHeard) {
        work();
        return;
    }
    const RowsHeard* const outer = rowsHeard;
    const RowsHeard within = [&](uint32_t done, uint32_t loopRows) {
        (*outer)(first + uint32_t(uint64_t(done) * rows / std::max(loopRows, 1u)), height);
    };
    const ScopedSetting<const RowsHeard*> heardHere(rowsHeard, &within);
    work();
}

uint32_t parallelWorkers()
{
    return serialStop ? 1 : static_cast<uint32_t>(tbb::this_task_arena::max_concurrency());
}

uint32_t parallelWorkerIndex()
{
    return serialStop ? 0 : static_cast<uint32_t>(tbb::this_task_arena::current_thread_index());
}

void runRowsSerially(const std::function<bool()>& stopped, const std::function<void()>& work)
{
    const ScopedSetting<const std::function<bool()>*> serialHere(serialStop, &stopped);
    work();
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
