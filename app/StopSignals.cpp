#include "app/StopSignals.h"

#include "app/FatalSignals.h"

#include "core/cpus/ThreadSignalStack.h"
#include "core/files/OutputStage.h"
#include "core/files/StopSignalRemovals.h"

#include <csignal>
#include <cstddef>
#include <cstring>
#include <iterator>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace Vornik {

namespace {

struct StopSignal
{
    int number;
    const char* line;
};

const StopSignal stopSignals[] = {
    {SIGINT, "[ERROR][App]Stopped by SIGINT: the run's temporary files are removed\n"},
    {SIGTERM, "[ERROR][App]Stopped by SIGTERM: the run's temporary files are removed\n"},
    {SIGHUP, "[ERROR][App]Stopped by SIGHUP: the run's temporary files are removed\n"},
    // A closed pipe on standard output (`vornik ... | head`).
    {SIGPIPE, "[ERROR][App]Stopped by SIGPIPE: the run's temporary files are removed\n"},
};

pthread_t s_mainThread;

extern "C" void onStopSignal(int signal)
{
    // The action writes its files on the main thread: stopped there, it writes nothing while
    // its stage is removed.
    if (::gettid() != ::getpid()) {
        pthread_kill(s_mainThread, signal);
        return;
    }
    if (!Zelk::Core::OutputStage::removeRunStageForSignal(signal))
        return;
    Zelk::Core::removeStopSignalTemporaries();
    for (const StopSignal& stop : stopSignals)
        if (stop.number == signal) {
            const ssize_t written = ::write(STDOUT_FILENO, stop.line, std::strlen(stop.line));
            (void)written;
        }
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    ::raise(signal);
    pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
}

// A crash: a fault, or an abort (an exception that no thread caught). What the run made goes as
// on a stop signal, the MDL runtime's folder of an MDLE's resources in TMPDIR too, whose owner's
// destructor never runs; then the handler there was before (the default, or a sanitizer's)
// takes the signal.
struct sigaction s_beforeCrash[fatalSignalCount];

extern "C" void onCrashSignal(int signal, siginfo_t* info, void*)
{
    // First: a crash inside the removal goes to the former handler at once.
    restoreFatalSignalHandler(signal, s_beforeCrash);
    // A commit running on another thread keeps the stage, which the next run settles.
    (void)Zelk::Core::OutputStage::removeRunStageForSignal(0);
    Zelk::Core::removeStopSignalTemporaries();
    handOnFatalSignal(signal, info);
}

} // namespace

void installStopSignals()
{
    s_mainThread = pthread_self();
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const StopSignal& stop : stopSignals)
        sigaddset(&action.sa_mask, stop.number);
    for (const StopSignal& stop : stopSignals) {
        // A signal ignored when the program started (nohup, a shell's background job) stays so.
        struct sigaction previous = {};
        if (sigaction(stop.number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(stop.number, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
    // The main thread's stack is where a recursion runs out of it most: the crash handler runs
    // on a stack of its own, as it does on the pools' threads, which hold theirs themselves.
    Zelk::Core::holdThreadSignalStack();
    installFatalSignalHandler(onCrashSignal, s_beforeCrash);
}

} // namespace Vornik
