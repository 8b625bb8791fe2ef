// Tasks on the program's thread pool, sized by the CPUs the process may use.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThreadPool;

namespace Zelk::Core {

// Qt's global thread pool with at most one thread per CPU the process may use
// (usableCpuCount); null while the program ends. Every user of the global pool takes it here.
QThreadPool* programThreadPool();

// Tasks 0 .. count - 1 of a body on the program's thread pool, whose results the caller takes
// in order. The threads running them never outnumber the CPUs the process may use: a thread
// outside the pool that waits runs tasks only on a CPU the pool's threads leave (the pool made
// smaller than the CPUs), else it sleeps until its task has ended; a thread of the pool that
// waits (tasks within a task) runs them on its own CPU, so that a pool whose threads all wait
// never holds the wait up. A waiting thread that runs tasks takes the one it waits for if the
// pool has not started it, and while it runs elsewhere later ones nobody has started. The
// pool's threads stay between uses: a thread started and ended per task cost its creation
// and, at its end, the release of its stack, which interrupts every core running the program.
// A lone task is not handed to the pool at all: the waiting thread runs it, where a pool
// thread would only have been woken (or made, with the pool sized first) while the caller
// waited. Nor are any tasks when the pool has one thread (one CPU): the waiting thread runs
// each as it is waited for, where the pool's thread would only take turns with it on that CPU,
// each with working memory of its own (a PNG band's rooms) and each evicting the other's from
// the caches. The destructor waits for every task.
class PoolTasks
{
public:
    explicit PoolTasks(std::function<void(unsigned)> body);
    PoolTasks(const PoolTasks&) = delete;
    PoolTasks& operator=(const PoolTasks&) = delete;
    ~PoolTasks();

    void start(unsigned count);
    // Returns once task index has ended; rethrows what a task threw.
    void wait(unsigned index);
    // start(count), then wait for each task in turn.
    void run(unsigned count);

private:
    struct Task;
    void finish(unsigned index);
    void runWhileWaiting(QThreadPool& pool, unsigned index);

    std::function<void(unsigned)> body_;
    std::vector<std::unique_ptr<Task>> tasks_;
    unsigned nextUnstarted_ = 0; // tasks before it were started or taken
    std::mutex mutex_;
    std::condition_variable finishedOne_;
    std::exception_ptr failure_;
};

} // namespace Zelk::Core
