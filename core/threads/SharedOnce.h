// A once whose waiting threads help make it.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace Zelk::Core {

// Made once by the first caller; made of sets of independent jobs that the maker hands to
// `share`. A thread that calls while a set is being shared takes its jobs rather than sleep
// until the maker is done: a region's choice made of side-by-side trials otherwise runs on the
// maker's thread alone while the region's other tasks, on the other CPUs, wait for it. The
// jobs also go to the program's thread pool, for its threads that wait for nothing. What is
// made must not depend on which thread runs a job. A make that throws leaves the once unmade
// for the next caller, as std::call_once does.
class SharedOnce
{
public:
    using Body = std::function<void(unsigned)>;
    // Runs jobs 0 .. count - 1 of a body, on every thread that takes one; returns once all have
    // ended, rethrowing what a job threw.
    using Share = std::function<void(unsigned count, const Body& body)>;

    SharedOnce() = default;
    SharedOnce(const SharedOnce&) = delete;
    SharedOnce& operator=(const SharedOnce&) = delete;

    // Returns once `make` has run to its end, on this thread or another.
    void call(const std::function<void(const Share& share)>& make);

private:
    struct Jobs;
    void share(unsigned count, const Body& body);

    enum class State { unmade, making, made };
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::unmade;
    std::shared_ptr<Jobs> shared_; // the set being shared, under the mutex
};

} // namespace Zelk::Core
