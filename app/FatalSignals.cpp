/*
 * Swaps the process's fatal signal handlers in and out: slot i of `previous` belongs to
 * fatalSignals[i] in both directions.
 */
#include "app/FatalSignals.h"

namespace Vornik {

void installFatalSignalHandler(void (*handler)(int, siginfo_t*, void*), struct sigaction (&previous)[fatalSignalCount])
{
    struct sigaction action = {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // No further signals are blocked; the handled one is, without SA_NODEFER, so a raise() in the
    // handler waits for its return.
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < fatalSignalCount; ++i)
        sigaction(fatalSignals[i], &action, &previous[i]);
}

void restoreFatalSignalHandler(int signal, const struct sigaction (&previous)[fatalSignalCount])
{
    for (std::size_t i = 0; i < fatalSignalCount; ++i)
        if (fatalSignals[i] == signal)
            sigaction(signal, &previous[i], nullptr);
}

void handOnFatalSignal(int signal, const siginfo_t* info)
{
    // Blocked while the handler runs, then delivered.
    if (!info || info->si_code <= 0)
        ::raise(signal);
}

} // namespace Vornik
