#include "image/FreeImageLibrary.h"

#include "core/SystemLibrary.h"

#include <QDebug>

#include <dlfcn.h>

namespace Zelk::Image::Codec {

namespace {

struct LoadedLibrary
{
    std::unique_ptr<FreeImageApi> api;
    QString error;
};

// Never destroyed: bitmaps owned by surfaces in static caches may be unloaded at exit,
// after every static of this file is gone.
const LoadedLibrary& systemLibrary()
{
    static const LoadedLibrary* const loaded = [] {
        auto result = new LoadedLibrary;
        result->api = loadFreeImageApi("libfreeimage.so.3", result->error);
        if (!result->api)
            qWarning().noquote() << QStringLiteral("Image formats through FreeImage are unavailable: %1")
                                        .arg(result->error);
        return result;
    }();
    return *loaded;
}

} // namespace

std::unique_ptr<FreeImageApi> loadFreeImageApi(const char* library, QString& error)
{
    void* handle = Zelk::Core::openSystemLibrary(library, error);
    if (!handle)
        return nullptr;
    error.clear(); // filled by the first function missing
    auto api = std::make_unique<FreeImageApi>();
#define ZELK_FREEIMAGE_RESOLVE(name)                                                                                   \
    api->name = reinterpret_cast<decltype(api->name)>(                                                                 \
        Zelk::Core::systemLibraryFunction(handle, library, "FreeImage_" #name, error));
    ZELK_FREEIMAGE_FUNCTIONS(ZELK_FREEIMAGE_RESOLVE)
#undef ZELK_FREEIMAGE_RESOLVE
    if (!error.isEmpty()) {
        dlclose(handle);
        return nullptr;
    }
    api->Initialise(FALSE);
    return api;
}

bool FreeImageLibrary::available()
{
    return systemLibrary().api != nullptr;
}

QString FreeImageLibrary::loadError()
{
    return systemLibrary().error;
}

const FreeImageApi& FreeImageLibrary::api()
{
    return *systemLibrary().api;
}

} // namespace Zelk::Image::Codec
