#include "image/PngLibrary.h"

#include "core/SystemLibrary.h"

namespace Zelk::Image::Codec {

namespace {

const Core::SystemLibraryTable<PngApi>& loadedPng()
{
    static const auto* const loaded = Core::loadSystemLibraryTable<PngApi>(
        "libpng16.so.16", [](void* handle, PngApi& api, QString& error) {
#define ZELK_PNG_RESOLVE(name)                                                                                         \
    api.name =                                                                                                         \
        reinterpret_cast<decltype(api.name)>(Core::systemLibraryFunction(handle, "libpng16.so.16", "png_" #name, error));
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
