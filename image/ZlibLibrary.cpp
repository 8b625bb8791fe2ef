#include "image/ZlibLibrary.h"

#include "core/SystemLibrary.h"

#include <dlfcn.h>

namespace Zelk::Image::Codec {

namespace {

struct LoadedZlib
{
    ZlibApi api;
    bool complete = false;
    QString error;
};

LoadedZlib* loadZlib()
{
    constexpr const char* library = "libz.so.1";
    auto* loaded = new LoadedZlib;
    void* handle = Zelk::Core::openSystemLibrary(library, loaded->error);
    if (!handle)
        return loaded;
#define ZELK_ZLIB_RESOLVE(name)                                                                                        \
    loaded->api.name = reinterpret_cast<decltype(loaded->api.name)>(                                                   \
        Zelk::Core::systemLibraryFunction(handle, library, #name, loaded->error));
    ZELK_ZLIB_FUNCTIONS(ZELK_ZLIB_RESOLVE)
#undef ZELK_ZLIB_RESOLVE
    if (!loaded->error.isEmpty()) {
        dlclose(handle);
        return loaded;
    }
    loaded->complete = true;
    return loaded;
}

// Never destroyed: a read or save may run on a pool thread while statics are torn down.
const LoadedZlib& loadedZlib()
{
    static const LoadedZlib* const loaded = loadZlib();
    return *loaded;
}

} // namespace

const ZlibApi& zlib()
{
    return loadedZlib().api;
}

const ZlibApi* zlibLibrary(QString& error)
{
    const LoadedZlib* loaded = &loadedZlib();
    if (!loaded->complete) {
        error = loaded->error;
        return nullptr;
    }
    return &loaded->api;
}

} // namespace Zelk::Image::Codec
