/*
 * Loads libz.so.1 at the first call of either accessor and keeps its function table for the rest
 * of the process.
 */
#include "image/ZlibLibrary.h"

#include "core/SystemLibrary.h"

namespace Zelk::Image::Codec {

namespace {

const Zelk::Core::SystemLibraryTable<ZlibApi>& loadedZlib()
{
    static const auto* const loaded = Zelk::Core::loadSystemLibraryTable<ZlibApi>(
        "libz.so.1", [](void* handle, ZlibApi& api, QString& error) {
// Each listed name serves as both the ZlibApi member and the symbol looked up, so the two must
// match exactly.
#define ZELK_ZLIB_RESOLVE(name) Zelk::Core::resolveSystemLibraryFunction(api.name, handle, "libz.so.1", #name, error);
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
