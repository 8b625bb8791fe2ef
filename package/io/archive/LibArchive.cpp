/*
 * Fills a table of libarchive function pointers by name; the macro list makes both the table's
 * fields and the lookups, so a name added there is declared and resolved together.
 */
#include "package/io/archive/LibArchive.h"

namespace Zelk::Archive {

namespace {

void resolveLibArchive(const Core::SystemLibraryResolver& resolve, LibArchiveApi& api)
{
#define ZELK_LIBARCHIVE_RESOLVE(name) resolve(api.name, #name);
    ZELK_LIBARCHIVE_FUNCTIONS(ZELK_LIBARCHIVE_RESOLVE)
#undef ZELK_LIBARCHIVE_RESOLVE
}

} // namespace

Core::SystemLibraryTable<LibArchiveApi> loadLibArchiveApi(const char* library)
{
    return Core::openSystemLibraryTable<LibArchiveApi>(library, resolveLibArchive);
}

const LibArchiveApi* libArchive(QString& error)
{
    // The static initializer runs once, even when threads race here.
    static const auto* const loaded = Core::loadSystemLibraryTable<LibArchiveApi>("libarchive.so.13", resolveLibArchive);
    return loaded->usable(error);
}

} // namespace Zelk::Archive
