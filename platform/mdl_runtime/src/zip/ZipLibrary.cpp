/*
 * Binds libzip's functions at run time and keeps the outcome, success or failure, in one static
 * for the whole process. The first call of zipLibrary or zipApi loads it; a failed load is not
 * tried again. Callers ask zipLibrary first, because zipApi returns the table without saying
 * whether loading worked.
 */
#include "platform/mdl_runtime/src/zip/ZipLibrary.h"

#include <dlfcn.h>

namespace mdlrt {

namespace {

struct LoadedZip {
    ZipApi api;
    bool loaded = false;
    std::string error;
};

const LoadedZip& systemZip()
{
    // Never closed: handles and sources may be released by statics at exit.
    static const LoadedZip loaded = [] {
        LoadedZip result;
        result.loaded = loadZipApi("libzip.so.4", result.api, result.error);
        return result;
    }();
    return loaded;
}

} // namespace

bool loadZipApi(const char* library, ZipApi& api, std::string& error)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Reading dlerror also clears it, so the message is taken once and kept.
        const char* reason = dlerror();
        error = std::string("cannot load ") + library + ": " + (reason ? reason : "unknown error");
        return false;
    }
// The first name that dlsym does not find closes the library and leaves loadZipApi, so the table
// may be used only after a true result.
#define MDLRT_ZIP_RESOLVE(name)                                                                                        \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, #name));                                             \
    if (!api.name) {                                                                                                   \
        error = std::string(library) + " has no function " #name;                                                      \
        dlclose(handle);                                                                                               \
        return false;                                                                                                  \
    }
    MDLRT_ZIP_FUNCTIONS(MDLRT_ZIP_RESOLVE)
#undef MDLRT_ZIP_RESOLVE
    return true;
}

const ZipApi* zipLibrary(std::string& error)
{
    const LoadedZip& loaded = systemZip();
    error = loaded.error;
    return loaded.loaded ? &loaded.api : nullptr;
}

const ZipApi& zipApi()
{
    return systemZip().api;
}

} // namespace mdlrt
