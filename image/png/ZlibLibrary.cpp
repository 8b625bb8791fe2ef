/*
 * Loads the system zlib once and serves its function table, checked through zlibLibrary() or
 * directly through zlib().
 */
#include "image/png/ZlibLibrary.h"

#include "core/libraries/SystemLibrary.h"

namespace Zelk::Image::Codec {

namespace {

const Zelk::Core::SystemLibraryTable<ZlibApi>& loadedZlib()
{
    static const auto* const loaded = Zelk::Core::loadSystemLibraryTable<ZlibApi>(
        "libz.so.1", [](const Zelk::Core::SystemLibraryResolver& resolve, ZlibApi& api) {
// Expands once per listed function, so a name added to ZELK_ZLIB_FUNCTIONS gets both its pointer
// and its lookup.
#define ZELK_ZLIB_RESOLVE(name) resolve(api.name, #name);
            ZELK_ZLIB_FUNCTIONS(ZELK_ZLIB_RESOLVE)
#undef ZELK_ZLIB_RESOLVE
        });
    return *loaded;
}

} // namespace

const ZlibApi& zlib()
{
    return loadedZlib().api;
}

const ZlibApi* zlibLibrary(QString& error)
{
    return loadedZlib().usable(error);
}

} // namespace Zelk::Image::Codec
