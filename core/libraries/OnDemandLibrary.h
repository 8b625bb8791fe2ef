#pragma once
// The first call of a function of a library the program opens on demand, from the entry
// points generated for it at build time (cmake/OnDemandEntryPoints.cmake).

// The address of the function `index` of the library `soname`, after opening the library (once,
// its handle kept in *handle) and resolving the function into functions[index]; `names` holds
// the functions' names one after another, each ended by a NUL byte, and a NUL byte after the
// last. A library that does not open or lacks the function ends the process with exit code 127,
// as the loader does for a missing library, after a line naming it and the loader's reason.
extern "C" void* zelkOnDemandFunction(unsigned index, const char* soname, const char* names, void** functions,
                                      void** handle);
