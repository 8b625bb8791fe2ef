#include "krx/platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

namespace Zelk::KRX::Platform {

namespace {

// The path of a loaded object whose file name is `name`; empty when none is.
std::string loadedObjectNamed(const char* name)
{
    struct Search
    {
        const char* name;
        std::string path;
    } search{name, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* found = static_cast<Search*>(data);
            const char* path = info->dlpi_name;
            const char* slash = path ? std::strrchr(path, '/') : nullptr;
            if (!slash || std::strcmp(slash + 1, found->name) != 0)
                return 0;
            found->path = path;
            return 1;
        },
        &search);
    return search.path;
}

} // namespace

void* openLibrary(const char* path)
{
    return path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
}

void* findLoadedLibrary(const char* path)
{
    if (!path)
        return nullptr;
    if (std::strchr(path, '/'))
        return dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    // A bare name would make the loader try every folder of its search path before it answers
    // that nothing is loaded: the objects in the process are compared by file name instead.
    const std::string loaded = loadedObjectNamed(path);
    return loaded.empty() ? nullptr : dlopen(loaded.c_str(), RTLD_NOW | RTLD_NOLOAD);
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
