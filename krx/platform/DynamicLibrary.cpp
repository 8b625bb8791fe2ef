#include "krx/platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace Zelk::KRX::Platform {

void* openLibrary(const char* path)
{
    return path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
}

void* findLoadedLibrary(const char* path)
{
    return path ? dlopen(path, RTLD_NOW | RTLD_NOLOAD) : nullptr;
}

void* librarySymbol(void* library, const char* name)
{
    return library ? dlsym(library, name) : nullptr;
}

bool closeLibraryReference(void* library)
{
    return library && dlclose(library) == 0;
}

} // namespace Zelk::KRX::Platform
