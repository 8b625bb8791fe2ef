#pragma once
// Whether the test process has loaded a shared library, for the tests of libraries opened on
// first use.

#include <dlfcn.h>

namespace VornikTest {

// Whether the library of this soname (or path) is loaded; it opens nothing.
inline bool libraryLoaded(const char* soname)
{
    void* library = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

} // namespace VornikTest
