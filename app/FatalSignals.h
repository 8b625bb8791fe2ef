#pragma once

#include <cstddef>
#include <iterator>

#include <signal.h>

namespace Vornik {

// The signals a crash ends the process with: a fault, or an abort (an exception no thread
// caught).
inline constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
inline constexpr std::size_t fatalSignalCount = std::size(fatalSignals);

// Installs `handler` for every fatal signal, on the alternate stack where the thread has one
// (a sanitizer's, say), keeping the handlers there were before in `previous`.
void installFatalSignalHandler(void (*handler)(int, siginfo_t*, void*), struct sigaction (&previous)[fatalSignalCount]);

// First in a fatal signal's handler: puts back the handler there was before, so that a crash
// inside the handler's work goes to it at once.
void restoreFatalSignalHandler(int signal, const struct sigaction (&previous)[fatalSignalCount]);

// Last in a fatal signal's handler: hands the signal on to the handler put back. A fault
// returns to the faulting instruction, which faults again under it with its own address; a
// signal that was sent (kill, raise, abort) is raised again.
void handOnFatalSignal(int signal, const siginfo_t* info);

} // namespace Vornik
