#pragma once
// Kernel rows run in parallel blocks on the scheduler's task arena (`parallelRows`).

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Vornik::QuelmCpu {

// Runs body(first, last) over blocks of rows [0, rows) in parallel in the calling thread's
// task arena (the scheduler's); blocks are disjoint, so a kernel writing only rows
// [first, last) needs no locking. Results must not depend on how rows are split. Blocks hold
// at least `grain` rows unless fewer are left.
void parallelRows(uint32_t rows, const std::function<void(uint32_t first, uint32_t last)>& body, uint32_t grain = 8);

// The threads parallelRows may run blocks on (the calling thread's task arena's; 1 inside
// runRowsSerially).
uint32_t parallelWorkers();
// The calling thread's slot among them, below parallelWorkers(), for per-worker buffers.
uint32_t parallelWorkerIndex();

// Runs work on the calling thread with parallelRows serial inside it: the blocks run on this
// thread in row order, those after stopped() answered true are skipped, and no task arena is
// made or entered. A pool of one worker gains nothing from an arena, whose first start (the
// threading library's allocator and its probes) cost a small render a millisecond.
void runRowsSerially(const std::function<bool()>& stopped, const std::function<void()>& work);

// Runs work with `heard` told the rows done of each row loop work starts on this thread (not
// those nested in a block) as its blocks end: (rows done, rows of the loop), rising towards the
// rows of the loop, at most once per 64th of them. Blocks that end on other threads are
// counted when a block of this thread ends, so `heard` runs on this thread alone.
void runWithRowProgress(const std::function<void(uint32_t done, uint32_t rows)>& heard,
                        const std::function<void()>& work);

// Runs work as rows [first, first + rows) of a loop of `height` rows for the progress that
// runWithRowProgress hears: the loops work starts count within those rows, so a node rendered
// band by band moves through its height once rather than to its end with the first band.
void runAsRowsOf(uint32_t first, uint32_t rows, uint32_t height, const std::function<void()>& work);

// At least `floats` uninitialised floats of the calling thread, kept from block to block: row
// buffers allocated per block go back to the system when freed and come back zeroed, a huge
// page at a time, which costs as much as a blend's formulas. Valid until the thread asks again,
// so a block holding them must not start parallel work of its own.
float* threadRowScratch(std::size_t floats);

} // namespace Vornik::QuelmCpu
