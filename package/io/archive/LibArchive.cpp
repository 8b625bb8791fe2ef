#include "package/io/archive/LibArchive.h"

#include "core/SystemLibrary.h"

#include <dlfcn.h>

namespace Zelk::Archive {

std::unique_ptr<LibArchiveApi> loadLibArchiveApi(const char* library, QString& error)
{
    void* handle = Zelk::Core::openSystemLibrary(library, error);
    if (!handle)
        return nullptr;
    error.clear(); // filled by the first function missing
    auto api = std::make_unique<LibArchiveApi>();
#define ZELK_LIBARCHIVE_RESOLVE(name)                                                                                  \
    api->name = reinterpret_cast<decltype(api->name)>(Zelk::Core::systemLibraryFunction(handle, library, #name, error));
    ZELK_LIBARCHIVE_FUNCTIONS(ZELK_LIBARCHIVE_RESOLVE)
#undef ZELK_LIBARCHIVE_RESOLVE
    if (!error.isEmpty()) {
        dlclose(handle);
        return nullptr;
    }
    return api;
}

const LibArchiveApi* libArchive(QString& error)
{
    // Never closed: the library stays loaded for the process.
    static QString loadError;
    static const std::unique_ptr<LibArchiveApi> api = loadLibArchiveApi("libarchive.so.13", loadError);
    error = loadError;
    return api.get();
}

} // namespace Zelk::Archive
