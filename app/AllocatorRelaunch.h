#pragma once

namespace Vornik {

// The QLM actions run with jemalloc (AllocatorSettings.cpp says why); the other actions start
// faster with the C library's allocator, so the program links none and a QLM action runs the
// program again at once with jemalloc preloaded. Returns in the process that runs the action:
// at once when the command line names no QLM action, when jemalloc is already in the process
// (the relaunched one, whose LD_PRELOAD is then given back its own value) or when it cannot be
// preloaded (the action runs on the C library's allocator).
void relaunchWithPackageAllocator(int argc, char* argv[]);

} // namespace Vornik
