#include "platform/quelm_engine/src/schedule/WorkerPool.h"

#include "core/cpus/ThreadSignalStack.h"
#include "core/cpus/UsableCpus.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/native/FloatEnvironment.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <tbb/task_scheduler_observer.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace Vornik::QuelmCpu {

namespace {

// Pins MXCSR on every thread while it works in the arena. TBB's workers are shared with
// the program's own arenas, so each one gets its setting back when it leaves.
class FloatEnvironmentObserver final : public tbb::task_scheduler_observer {
public:
    explicit FloatEnvironmentObserver(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
    ~FloatEnvironmentObserver() override { observe(false); }

    void on_scheduler_entry(bool) override
    {
        Zelk::Core::holdThreadSignalStack();
        saved_ = _mm_getcsr();
        _mm_setcsr(PinnedFloatEnvironment::pinned);
    }
    void on_scheduler_exit(bool) override { _mm_setcsr(saved_); }

private:
    static thread_local uint32_t saved_;
};

thread_local uint32_t FloatEnvironmentObserver::saved_ = PinnedFloatEnvironment::pinned;

// TBB's worker threads outlive every arena; when this back end is the only user of the
// threading library, unloading the back end would unmap the library under them. Marking the
// loaded library "no delete" keeps it (and only it) mapped; no code of the back end runs on
// a worker once its arenas are gone.
void keepThreadingLibraryLoaded()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&tbb::detail::r1::max_concurrency), &info) != 0 && info.dli_fname)
            dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    });
}

} // namespace

uint32_t workerCountFrom(const char* text, uint32_t hardware)
{
    hardware = hardware == 0 ? 1 : hardware;
    if (!text || *text == '\0')
        return hardware;
    uint64_t value = 0;
    for (const char* digit = text; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9')
            return hardware;
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(*digit - '0'), hardware);
    }
    return value == 0 ? hardware : static_cast<uint32_t>(value);
}

struct WorkerPool::Arena {
    explicit Arena(uint32_t threads) : arena(static_cast<int>(threads)), observer(arena) {}
    tbb::task_arena arena;
    FloatEnvironmentObserver observer;
};

struct WorkerPool::Cancellation::State {
    tbb::task_group_context context{tbb::task_group_context::isolated};
};

WorkerPool::Cancellation::Cancellation() : state_(std::make_unique<State>()) {}
WorkerPool::Cancellation::~Cancellation() = default;

void WorkerPool::Cancellation::cancel()
{
    state_->context.cancel_group_execution();
}

bool WorkerPool::Cancellation::cancelled() const
{
    return state_->context.is_group_execution_cancelled();
}

WorkerPool::WorkerPool()
    : threads_(workerCountFrom(std::getenv(threadsVariable), Zelk::Core::usableCpuCount()))
{
    // Also without an arena: the cancellations' contexts are the threading library's.
    keepThreadingLibraryLoaded();
    if (threads_ == 1)
        return; // the work runs serially, without an arena
    arena_ = std::make_unique<Arena>(threads_);
    // The threading library makes its worker threads when work first asks for them: asked here,
    // where the context is made (a caller may make it while a graph still cooks), they need not
    // start at the first render. The loop ends here: no task of the back end is left behind.
    arena_->arena.execute([this] { tbb::parallel_for(0, int(threads_), [](int) {}); });
}

WorkerPool::~WorkerPool() = default;

void WorkerPool::run(Cancellation& cancellation, const std::function<void()>& work)
{
    const PinnedFloatEnvironment pinned;
    if (!arena_) {
        runRowsSerially([&cancellation] { return cancellation.cancelled(); }, work);
        return;
    }
    // One block run under the cancellation's context: the loops nested in work bind to it
    // as children, so cancelling it reaches them; it is never reset, so a cancel() racing
    // with the end of the work is harmless.
    arena_->arena.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, 1), [&](const tbb::blocked_range<int>&) { work(); },
            tbb::simple_partitioner(), cancellation.state_->context);
    });
}

} // namespace Vornik::QuelmCpu
