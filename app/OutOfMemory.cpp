#include "app/OutOfMemory.h"

#include "core/files/OutputStage.h"
#include "core/files/StopSignalRemovals.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include <execinfo.h>
#include <unistd.h>

namespace Vornik {

namespace {

// Enough for the line, the unwinding to the action's catch and the run's end.
constexpr std::size_t ReserveBytes = std::size_t(8) << 20;

std::atomic<char*> reserve{nullptr};
std::mutex activityMutex;
// The terminate handler's line, made before it is needed: at the end there may be no memory
// to format it.
std::string terminateLine;
std::terminate_handler standardTerminate = nullptr;
// What the removal of the run's stage is given in place of a stop signal: there is none to
// raise again once a running commit ends.
constexpr int NoSignalToRaise = 0;
constexpr std::string_view stageLeftLine =
    "[ERROR][App]The run's stage stays in the output folder: the next run into it settles it\n";

void writeLine(std::string_view line)
{
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void releaseReserve()
{
    delete[] reserve.exchange(nullptr);
}

// Called by a `new` that found no memory: the reserve is given back and the allocation tried
// again once; a second failure throws std::bad_alloc as without the handler.
void newHandler()
{
    std::set_new_handler(nullptr);
    releaseReserve();
}

bool terminatesForBadAlloc()
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return false;
    try {
        std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

[[noreturn]] void terminateHandler()
{
    if (terminatesForBadAlloc())
        endOutOfMemory();
    if (standardTerminate)
        standardTerminate();
    std::abort();
}

} // namespace

void installOutOfMemoryEnd()
{
    // A second install would take its own terminate handler for the standard one, which would
    // then call itself for any other reason to terminate.
    static std::atomic_flag installed = ATOMIC_FLAG_INIT;
    if (installed.test_and_set())
        return;
    reserve = new char[ReserveBytes];
    std::set_new_handler(newHandler);
    standardTerminate = std::set_terminate(terminateHandler);
    setOutOfMemoryActivity(QStringLiteral("starting"));
}

void openThreadUnwinder()
{
    // glibc unwinds through its own C frames (the MDL runtime's deep-stack thread) with
    // libgcc_s, which it opens on first need; opened once the address space is spent, that
    // fails and aborts the run ("libgcc_s.so.1 must be installed for unwinding to work"). A
    // backtrace opens it now, for the life of the process.
    void* frame = nullptr;
    backtrace(&frame, 1);
}

void setOutOfMemoryActivity(const QString& activity)
{
    // The console log's form of an error of the actions' channel, as the action's catch logs it.
    std::string line = "[ERROR][App]Out of memory while " + activity.toStdString() + '\n';
    const std::lock_guard lock(activityMutex);
    terminateLine.swap(line);
}

void endOutOfMemory()
{
    releaseReserve();
    static std::atomic_flag ending = ATOMIC_FLAG_INIT;
    // One line, however many threads fail at once; the others wait for the exit.
    if (ending.test_and_set()) {
        for (;;)
            pause();
    }
    {
        const std::lock_guard lock(activityMutex);
        writeLine(terminateLine);
    }
    // The run's stage and temporaries go as on a stop signal, so the output folder holds what
    // it held before. While another thread commits, opens or discards the stage, the removal
    // is left to that step, which the exit cuts short: the stage stays, and the next run into
    // the folder finishes its commit from the plan on disk, or removes it.
    if (!Zelk::Core::OutputStage::removeRunStageForSignal(NoSignalToRaise))
        writeLine(stageLeftLine);
    Zelk::Core::removeStopSignalTemporaries();
    // Destructors could ask for memory again, or wait for the thread that failed.
    _exit(EXIT_FAILURE);
}

} // namespace Vornik
