#pragma once
// The engine's worker threads: one TBB task arena per context, with the float environment pinned.

#include <cstdint>
#include <functional>
#include <memory>

namespace Vornik::QuelmCpu {

// The engine's own worker threads: one TBB task arena per engine context. Its size is the
// number of CPUs the process may use (Zelk::Core::usableCpuCount), limited by the environment
// variable QUELM_ENGINE_THREADS (a positive integer, read when the context is made); a pool of
// one makes no arena and runs its work and its parallel loops on the calling thread
// (runRowsSerially). Every thread working in the
// arena runs with MXCSR pinned to round-to-nearest without flush-to-zero or
// denormals-are-zero, the environment native code was compiled for.
class WorkerPool {
public:
    static constexpr const char* threadsVariable = "QUELM_ENGINE_THREADS";

    WorkerPool();
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    uint32_t threads() const { return threads_; }

    // A stop switch for one piece of work: cancel() from any thread makes the parallel loops
    // started inside run() skip their remaining blocks.
    class Cancellation {
    public:
        Cancellation();
        ~Cancellation();
        void cancel();
        bool cancelled() const;

    private:
        friend class WorkerPool;
        struct State;
        std::unique_ptr<State> state_;
    };

    // Runs work on the calling thread inside the arena with the pinned float environment;
    // parallel loops inside it use the arena's workers and stop early once cancelled.
    void run(Cancellation& cancellation, const std::function<void()>& work);

private:
    struct Arena;
    uint32_t threads_ = 1;
    std::unique_ptr<Arena> arena_;
};

// The worker count the variable's text asks for, at most hardware (the usable CPUs), or
// hardware when it is unset, 0 or not a positive integer.
uint32_t workerCountFrom(const char* text, uint32_t hardware);

} // namespace Vornik::QuelmCpu
