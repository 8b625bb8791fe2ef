#include "image/PngLibrary.h"

#include "core/SystemLibrary.h"

#include <dlfcn.h>

namespace Zelk::Image::Codec {

namespace {

struct LoadedPng
{
    PngApi api;
    bool complete = false;
    QString error;
};

LoadedPng* loadPng()
{
    constexpr const char* library = "libpng16.so.16";
    auto* loaded = new LoadedPng;
    void* handle = Zelk::Core::openSystemLibrary(library, loaded->error);
    if (!handle)
        return loaded;
#define ZELK_PNG_RESOLVE(name)                                                                                         \
    loaded->api.name = reinterpret_cast<decltype(loaded->api.name)>(                                                   \
        Zelk::Core::systemLibraryFunction(handle, library, "png_" #name, loaded->error));
    ZELK_PNG_FUNCTIONS(ZELK_PNG_RESOLVE)
#undef ZELK_PNG_RESOLVE
    if (!loaded->error.isEmpty()) {
        dlclose(handle);
        return loaded;
    }
    loaded->complete = true;
    return loaded;
}

// Never destroyed: a save may run on a pool thread while statics are torn down.
const LoadedPng& loadedPng()
{
    static const LoadedPng* const loaded = loadPng();
    return *loaded;
}

} // namespace

const PngApi& libpng()
{
    return loadedPng().api;
}

const PngApi* pngLibrary(QString& error)
{
    const LoadedPng* loaded = &loadedPng();
    if (!loaded->complete) {
        error = loaded->error;
        return nullptr;
    }
    return &loaded->api;
}

} // namespace Zelk::Image::Codec
