#include "platform/quelm_engine/src/schedule/BandWalk.h"

#include <tbb/task_group.h>

namespace Vornik::QuelmCpu {

EngineError bandsStopped()
{
    return engineError(QuelmStatus_Stopped, "the banded render was stopped");
}

BandSteps::Step lendingInto(const BandPlace& place, PlacedBands& placed, uint32_t width, StorageFormat format)
{
    return [&place, &placed, width, format](uint32_t set, uint32_t first, uint32_t rows) {
        placed[set].reset();
        if (uint8_t* pixels = place(first, rows))
            placed[set] = NodeImage::lent(width, rows, format, pixels);
        return EngineError{};
    };
}

namespace {

// Runs `render` (band k) on a worker while the calling thread runs `readNext` (band k + 1);
// the read's error goes to `nextError`.
EngineError renderBeside(const std::function<EngineError()>& render, const std::function<EngineError()>& readNext,
                         EngineError& nextError)
{
    // The read here, the render on a worker: a pointwise node's render ends well before the
    // next band's decode, and a thread waiting for a task that runs elsewhere spins (the
    // 2048 x 2048 levels spent 1.8 ms of its three CPUs so), where the waiting thread of a
    // render still running takes part of it.
    EngineError error;
    tbb::task_group group;
    group.run([&] { error = render(); });
    try {
        nextError = readNext();
    } catch (...) {
        group.wait();
        throw;
    }
    group.wait();
    return error;
}

} // namespace

EngineError walkBands(const NodeRenderContext& whole, const std::function<uint32_t(uint32_t first)>& rowsFrom,
                      bool beside, const BandSteps& steps)
{
    const uint32_t height = whole.height();
    const auto lendAndRead = [&](uint32_t set, uint32_t first, uint32_t rows) {
        EngineError error = steps.lend ? steps.lend(set, first, rows) : EngineError{};
        return error.ok() ? steps.read(set, first, rows) : error;
    };
    const auto render = [&](uint32_t set, uint32_t first, uint32_t rows) {
        return steps.render ? steps.render(set, first, rows) : EngineError{};
    };
    const auto handOn = [&](uint32_t set, uint32_t first, uint32_t rows) {
        return steps.handOn ? steps.handOn(set, first, rows) : EngineError{};
    };
    if (whole.stopRequested())
        return bandsStopped();
    uint32_t first = 0;
    uint32_t rows = rowsFrom(0);
    uint32_t set = 0;
    if (EngineError error = lendAndRead(0, 0, rows); !error.ok())
        return error;
    while (!whole.stopRequested()) {
        const uint32_t next = first + rows;
        const uint32_t nextRows = next < height ? rowsFrom(next) : 0;
        const uint32_t nextSet = beside ? 1 - set : set;
        EngineError error;
        EngineError readNext;
        if (nextRows != 0 && beside) {
            if (steps.lend && !(readNext = steps.lend(nextSet, next, nextRows)).ok())
                return readNext;
            error = renderBeside([&] { return render(set, first, rows); },
                                 [&] { return steps.read(nextSet, next, nextRows); }, readNext);
            if (error.ok())
                error = handOn(set, first, rows);
        } else {
            // The next read goes into this band's images (a kernel may have written its rows
            // over its input's): this band is handed on first.
            error = render(set, first, rows);
            if (error.ok())
                error = handOn(set, first, rows);
            if (error.ok() && nextRows != 0)
                readNext = lendAndRead(nextSet, next, nextRows);
        }
        if (!error.ok())
            return error;
        if (!readNext.ok())
            return readNext;
        if (nextRows == 0)
            return {};
        first = next, rows = nextRows, set = nextSet;
    }
    return bandsStopped();
}

} // namespace Vornik::QuelmCpu
