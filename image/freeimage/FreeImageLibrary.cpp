#include "image/freeimage/FreeImageLibrary.h"

#include "core/libraries/SystemLibrary.h"

#include <QDebug>

#include <map>

namespace Zelk::Image::Codec {

namespace {

// Resolves every function; a complete library is initialised.
void resolveFreeImage(const Zelk::Core::SystemLibraryResolver& resolve, FreeImageApi& api)
{
#define ZELK_FREEIMAGE_RESOLVE(name) resolve(api.name, "FreeImage_" #name);
    ZELK_FREEIMAGE_FUNCTIONS(ZELK_FREEIMAGE_RESOLVE)
#undef ZELK_FREEIMAGE_RESOLVE
    if (resolve.complete())
        api.Initialise(FALSE);
}

// Never destroyed: bitmaps owned by surfaces in static caches may be unloaded at exit,
// after every static of this file is gone.
const Zelk::Core::SystemLibraryTable<FreeImageApi>& systemLibrary()
{
    static const auto* const loaded = [] {
        const auto* table = Zelk::Core::loadSystemLibraryTable<FreeImageApi>("libfreeimage.so.3", resolveFreeImage);
        if (!table->error.isEmpty())
            qWarning().noquote() << QStringLiteral("Image formats through FreeImage are unavailable: %1")
                                        .arg(table->error);
        return table;
    }();
    return *loaded;
}

} // namespace

Zelk::Core::SystemLibraryTable<FreeImageApi> loadFreeImageApi(const char* library)
{
    return Zelk::Core::openSystemLibraryTable<FreeImageApi>(library, resolveFreeImage);
}

bool FreeImageLibrary::available()
{
    return systemLibrary().error.isEmpty();
}

QString FreeImageLibrary::loadError()
{
    return systemLibrary().error;
}

const FreeImageApi& FreeImageLibrary::api()
{
    return systemLibrary().api;
}

FREE_IMAGE_FORMAT fifFromExtension(const QByteArray& extension)
{
    // PNG is written by our own writer: naming it loads no FreeImage.
    if (extension.compare("png", Qt::CaseInsensitive) == 0)
        return FIF_PNG;
    if (!FreeImageLibrary::available())
        return FIF_UNKNOWN;
    // Lower-case extension -> format; the first plug-in to claim a name keeps it.
    static const std::map<QByteArray, FREE_IMAGE_FORMAT> table = [] {
        std::map<QByteArray, FREE_IMAGE_FORMAT> result;
        const FreeImageApi& api = FreeImageLibrary::api();
        for (int i = 0; i < api.GetFIFCount(); ++i) {
            const auto fif = FREE_IMAGE_FORMAT(i);
            if (api.IsPluginEnabled(fif) != TRUE)
                continue;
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
