#pragma once
// How the program ends when it is stopped (SIGINT, SIGTERM, SIGHUP, SIGPIPE), crashes or meets
// the file-size limit.

namespace Vornik {

// A stop signal removes the run's stage (core/files/OutputStage.h) with everything the run
// wrote there and the run's temporaries in TMPDIR (core/files/StopSignalRemovals.h), logs one
// line and ends the process by that signal, as it would have ended without a handler; a signal
// that comes while the stage's files are being put in place waits until they all are. SIGXFSZ
// is ignored: a write past the file-size limit (`ulimit -f`) fails with "File too large", which
// the writer names, rather than killing the process without a line. A crash (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT) removes the same, without a line, before the signal goes on as it
// would have; the handler runs on a stack of its own, the main thread's and every other
// thread's of ours (core/cpus/ThreadSignalStack.h), so that a stack overflow does so too.
void installStopSignals();

} // namespace Vornik
