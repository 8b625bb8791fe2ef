/*
 * Loads libpng once per process into a table of function pointers. pngLibrary tells whether the
 * table can be used, while libpng hands it out unchecked and so belongs after a pngLibrary call
 * that returned non-null.
 */
#include "image/PngLibrary.h"

#include "core/SystemLibrary.h"

namespace Zelk::Image::Codec {

namespace {

const Zelk::Core::SystemLibraryTable<PngApi>& loadedPng()
{
    static const auto* const loaded = Zelk::Core::loadSystemLibraryTable<PngApi>(
        "libpng16.so.16", [](void* handle, PngApi& api, QString& error) {
// An entry write_row is looked up as png_write_row.
#define ZELK_PNG_RESOLVE(name)                                                                                         \
    Zelk::Core::resolveSystemLibraryFunction(api.name, handle, "libpng16.so.16", "png_" #name, error);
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
