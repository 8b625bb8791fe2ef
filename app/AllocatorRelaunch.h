#pragma once
// Runs the program again with jemalloc preloaded for the actions that start the engine and services.

namespace Vornik {

// The actions that start the render engine and the package services (the QLM actions and
// module-info) run with jemalloc (AllocatorSettings.cpp says why; the engine's start is a
// tenth faster with it too); the archive actions, the version and the help start faster with
// the C library's allocator, so the program links none and those actions run the program again
// at once with jemalloc preloaded. Returns in the process that runs the action: at once when the
// command line names no such action, when jemalloc is already in the process (the relaunched
// one, whose LD_PRELOAD is then given back its own value) or when it cannot be preloaded (the
// action runs on the C library's allocator).
void relaunchWithPackageAllocator(int argc, char* argv[]);

} // namespace Vornik
