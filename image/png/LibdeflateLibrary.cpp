/*
 * Loads libdeflate's functions once into a table both accessors share; libdeflateLibrary() asks
 * whether it is usable, libdeflate() hands it out unchecked.
 */
#include "image/png/LibdeflateLibrary.h"

#include "core/libraries/SystemLibrary.h"

namespace Zelk::Image::Codec {

namespace {

const Zelk::Core::SystemLibraryTable<LibdeflateApi>& loadedLibdeflate()
{
    // Bands on several threads may come here first together: static initialization runs the load
    // once while the others wait.
    static const auto* const loaded = Zelk::Core::loadSystemLibraryTable<LibdeflateApi>(
        "libdeflate.so.0", [](const Zelk::Core::SystemLibraryResolver& resolve, LibdeflateApi& api) {
// For alloc_compressor, looks up "libdeflate_alloc_compressor" into api.alloc_compressor.
#define ZELK_LIBDEFLATE_RESOLVE(name) resolve(api.name, "libdeflate_" #name);
            ZELK_LIBDEFLATE_FUNCTIONS(ZELK_LIBDEFLATE_RESOLVE)
#undef ZELK_LIBDEFLATE_RESOLVE
        });
    return *loaded;
}

} // namespace

const LibdeflateApi& libdeflate()
{
    return loadedLibdeflate().api;
}

const LibdeflateApi* libdeflateLibrary(QString& error)
{
    return loadedLibdeflate().usable(error);
}

} // namespace Zelk::Image::Codec
