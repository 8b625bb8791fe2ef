/*
 * Loads libpng once and gives out its table of functions, either checked with a reason for failure
 * or directly.
 */
#include "image/png/PngLibrary.h"

#include "core/libraries/SystemLibrary.h"

namespace Zelk::Image::Codec {

namespace {

const Zelk::Core::SystemLibraryTable<PngApi>& loadedPng()
{
    static const auto* const loaded = Zelk::Core::loadSystemLibraryTable<PngApi>(
        "libpng16.so.16", [](const Zelk::Core::SystemLibraryResolver& resolve, PngApi& api) {
// Each listed name fills the member of that name from the png_ symbol: write_row from
// "png_write_row".
#define ZELK_PNG_RESOLVE(name) resolve(api.name, "png_" #name);
            ZELK_PNG_FUNCTIONS(ZELK_PNG_RESOLVE)
#undef ZELK_PNG_RESOLVE
        });
    return *loaded;
}

} // namespace

const PngApi& libpng()
{
    return loadedPng().api;
}

const PngApi* pngLibrary(QString& error)
{
    return loadedPng().usable(error);
}

} // namespace Zelk::Image::Codec
