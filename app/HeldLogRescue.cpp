#include "app/HeldLogRescue.h"

#include "app/FatalSignals.h"

#include "core/log/HeldLog.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace Vornik {

namespace {

// Set while a rescue lives.
std::atomic<bool> s_installed{false};
std::atomic<const Zelk::Core::Log::HeldLog*> s_rescued{nullptr};
// Writers still reading the held log: its owner waits for them before it goes.
std::atomic<int> s_writers{0};
// The lines are written once, by whichever way out comes first.
std::atomic<bool> s_written{false};
struct sigaction s_previous[fatalSignalCount];

void writeRescuedLines() noexcept
{
    s_writers.fetch_add(1);
    const Zelk::Core::Log::HeldLog* const log = s_rescued.load();
    if (log && !s_written.exchange(true))
        log->writeUndelivered(STDOUT_FILENO);
    s_writers.fetch_sub(1);
}

extern "C" void onFatalSignal(int signal, siginfo_t* info, void*)
{
    restoreFatalSignalHandler(signal, s_previous);
    writeRescuedLines();
    handOnFatalSignal(signal, info);
}

extern "C" void onExit()
{
    writeRescuedLines();
}

} // namespace

HeldLogRescue::HeldLogRescue(const Zelk::Core::Log::HeldLog& log)
    : m_installed(!s_installed.exchange(true))
{
    if (!m_installed)
        return;
    static const bool exitHandlerRegistered = std::atexit(onExit) == 0;
    (void)exitHandlerRegistered;
    s_written.store(false);
    s_rescued.store(&log);
    installFatalSignalHandler(onFatalSignal, s_previous);
}

HeldLogRescue::~HeldLogRescue()
{
    if (!m_installed)
        return;
    for (std::size_t i = 0; i < fatalSignalCount; ++i) {
        struct sigaction current = {};
        if (sigaction(fatalSignals[i], nullptr, &current) == 0 && current.sa_sigaction == onFatalSignal)
            sigaction(fatalSignals[i], &s_previous[i], nullptr);
    }
    s_rescued.store(nullptr);
    // A crash on another thread may be writing the lines right now.
    while (s_writers.load() != 0)
        std::this_thread::yield();
    s_installed.store(false);
}

} // namespace Vornik
