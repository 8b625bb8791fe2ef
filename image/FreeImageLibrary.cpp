/*
 * Opens the system's FreeImage once per process, fills a table of its functions and maps file
 * extensions to its format numbers. The FreeImageLibrary methods read the one result systemLibrary
 * makes on its first call, so a failed load is not tried again. api() dereferences the table
 * unchecked: available() must be true before it or fifFromExtension is called.
 */
#include "image/FreeImageLibrary.h"

#include "core/SystemLibrary.h"

#include <QDebug>

#include <dlfcn.h>

#include <map>

namespace Zelk::Image::Codec {

namespace {

// api is null when loading failed; error is what loadFreeImageApi left in it, empty after a
// success.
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

// All or nothing: one missing function closes the library and gives null. On success the handle
// stays open, because the returned table points into the library.
std::unique_ptr<FreeImageApi> loadFreeImageApi(const char* library, QString& error)
{
    void* handle = Zelk::Core::openSystemLibrary(library, error);
    if (!handle)
        return nullptr;
    error.clear(); // filled by the first function missing
    auto api = std::make_unique<FreeImageApi>();
// Each list entry becomes a lookup and a cast to the member's own type: Initialise is filled from
// FreeImage_Initialise.
#define ZELK_FREEIMAGE_RESOLVE(name)                                                                                   \
    api->name = reinterpret_cast<decltype(api->name)>(                                                                 \
        Zelk::Core::systemLibraryFunction(handle, library, "FreeImage_" #name, error));
    ZELK_FREEIMAGE_FUNCTIONS(ZELK_FREEIMAGE_RESOLVE)
#undef ZELK_FREEIMAGE_RESOLVE
    if (!error.isEmpty()) {
        dlclose(handle);
        return nullptr;
    }
    // The argument is load_local_plugins_only; FALSE does not limit FreeImage to its built-in
    // plug-ins.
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

// The table is built on the first call and not refreshed, so a plug-in switched on or off later
// changes nothing here.
FREE_IMAGE_FORMAT fifFromExtension(const QByteArray& extension)
{
    // Lower-case extension -> format; the first plug-in to claim a name keeps it.
    static const std::map<QByteArray, FREE_IMAGE_FORMAT> table = [] {
        std::map<QByteArray, FREE_IMAGE_FORMAT> result;
        const FreeImageApi& api = FreeImageLibrary::api();
        for (int i = 0; i < api.GetFIFCount(); ++i) {
            const auto fif = FREE_IMAGE_FORMAT(i);
            // IsPluginEnabled can also answer -1, which a plain truth test would take for enabled.
            if (api.IsPluginEnabled(fif) != TRUE)
                continue;
            // The format's own name is a key too. With the name JPEG and the list "jpg,jpeg",
            // "jpeg" goes in first and the list adds only "jpg", since emplace leaves an existing
            // key alone.
            result.emplace(QByteArray(api.GetFormatFromFIF(fif)).toLower(), fif);
            for (const QByteArray& name : QByteArray(api.GetFIFExtensionList(fif)).split(','))
                if (!name.isEmpty())
                    result.emplace(name.toLower(), fif);
        }
        return result;
    }();
    const auto it = table.find(extension.toLower());
    return it == table.end() ? FIF_UNKNOWN : it->second;
}

} // namespace Zelk::Image::Codec
