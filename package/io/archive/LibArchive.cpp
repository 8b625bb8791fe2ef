#include "package/io/archive/LibArchive.h"

namespace Zelk::Archive {

Core::SystemLibraryTable<LibArchiveApi> loadLibArchiveApi(const char* library)
{
    return Core::openSystemLibraryTable<LibArchiveApi>(
        library, [](const Core::SystemLibraryResolver& resolve, LibArchiveApi& api) {
#define ZELK_LIBARCHIVE_RESOLVE(name) resolve(api.name, #name);
            ZELK_LIBARCHIVE_FUNCTIONS(ZELK_LIBARCHIVE_RESOLVE)
#undef ZELK_LIBARCHIVE_RESOLVE
        });
}

const LibArchiveApi* libArchive(QString& error)
{
    static const auto* const loaded =
        new Core::SystemLibraryTable<LibArchiveApi>(loadLibArchiveApi("libarchive.so.13"));
    return loaded->usable(error);
}

} // namespace Zelk::Archive
