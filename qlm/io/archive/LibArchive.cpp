/*
 * Binds libarchive at run time: the library is opened, its functions are looked up by name into a
 * table of pointers, and one table is shared by later callers. A caller must be ready for a null
 * table, with the reason in its error text.
 */
#include "qlm/io/archive/LibArchive.h"

#include "core/SystemLibrary.h"

#include <dlfcn.h>

namespace Zelk::Archive {

// The first missing function closes the library and gives null, so a returned table has no null
// entry.
std::unique_ptr<LibArchiveApi> loadLibArchiveApi(const char* library, QString& error)
{
    void* handle = Zelk::Core::openSystemLibrary(library, error);
    if (!handle)
        return nullptr;
    auto api = std::make_unique<LibArchiveApi>();
#define ZELK_LIBARCHIVE_RESOLVE(name)                                                                                  \
    api->name = reinterpret_cast<decltype(api->name)>(dlsym(handle, #name));                                           \
    if (!api->name) {                                                                                                  \
        error = QStringLiteral("%1 has no function %2").arg(QString::fromLocal8Bit(library), QLatin1String(#name));    \
        dlclose(handle);                                                                                               \
        return nullptr;                                                                                                \
    }
    ZELK_LIBARCHIVE_FUNCTIONS(ZELK_LIBARCHIVE_RESOLVE)
#undef ZELK_LIBARCHIVE_RESOLVE
    return api;
}

const LibArchiveApi* libArchive(QString& error)
{
    // Never closed: the library stays loaded for the process.
    static QString loadError;
    // Built once, even with several threads calling; a failure is kept too and is not tried again.
    static const std::unique_ptr<LibArchiveApi> api = loadLibArchiveApi("libarchive.so.13", loadError);
    error = loadError;
    return api.get();
}

} // namespace Zelk::Archive
