#pragma once
// How an allocation that fails ends the run: one line and exit code 1, never an abort.

#include <QString>

namespace Vornik {

// Installs, for the rest of the process, before anything else runs: a reserve of memory that
// the first failed `new` gives back (the new-handler), so that unwinding and the line find
// memory; and a terminate handler that ends a run whose std::bad_alloc no code caught (on a
// worker thread, or through a frame that lets no exception pass) with the line and exit code 1.
// Any other reason to terminate keeps the standard end.
// The reserve (8 MiB) is the process's one: taken by the first call, given back by the first
// failed `new` or by endOutOfMemory, never taken again, so a run survives one exhaustion
// only far enough to say so. Calls after the first change nothing.
void installOutOfMemoryEnd();

// Opens glibc's unwinder, which glibc would otherwise open at the first unwinding through its
// frames (a thread of the MDL runtime or of the engine), when memory may be gone. Called before
// the services start their threads; a run that starts none never needs it.
void openThreadUnwinder();

// What the line says the run was doing from now on: "Out of memory while <activity>".
void setOutOfMemoryActivity(const QString& activity);

// Ends the run for a std::bad_alloc caught by the action as a whole, as the terminate handler
// does: the line, then exit code 1 at once. What follows an allocation that failed cannot be
// trusted to end (a worker that did not start is waited for), nor to find memory. The run's
// stage and temporaries are removed first, as on a stop signal; a stage that another thread
// is committing or removing at that moment stays, with a second line saying so, for the next
// run into the folder to settle.
[[noreturn]] void endOutOfMemory();

} // namespace Vornik
