/*
 * Writes a surface to a device as PNG and translates save options into PngSettings. writePng
 * checks its input, settles whether alpha is kept, then takes one of two routes: PngRowWriter when
 * its streams() accepts the settings, PngLibpngWrite otherwise. Either route hands its failure
 * text back through the caller's reason.
 */
#include "image/png/PngWriter.h"

#include "image/codecs/SurfaceCodecOptions.h"
#include "image/png/LibdeflateLibrary.h"
#include "image/png/PngLibpngWrite.h"
#include "image/png/PngLibrary.h"
#include "image/png/PngRowWriter.h"
#include "image/png/ZlibLibrary.h"

namespace Zelk::Image::Codec {

using namespace Surfaces;

bool openPngWriteLibraries(QString& unavailable)
{
    // Stops at the first library that fails to open, so the message left in unavailable is that
    // library's.
    return pngLibrary(unavailable) && zlibLibrary(unavailable) && libdeflateLibrary(unavailable);
}

PngSettings pngSettingsFor(const SurfaceCodecOptions* options)
{
    PngSettings settings;
    if (!options)
        return settings;
    // The presence of this key alone shuts out the older one: an unknown word leaves the level at
    // -1 even when "CompressionRatio" is also set.
    if (options->contains(QStringLiteral("png_compression"))) {
        const QString choice = options->value(QStringLiteral("png_compression")).toString();
        const std::pair<const char*, int> levels[] = {{"default", 6}, {"best_speed", 1}, {"best_compression", 9},
                                                      {"none", 0}};
        for (const auto& [name, level] : levels)
            if (choice == QLatin1String(name))
                settings.compressionLevel = level;
    } else if (options->contains(QStringLiteral("CompressionRatio"))) {
        bool ok = false;
        const int ratio = options->value(QStringLiteral("CompressionRatio")).toInt(&ok);
        // Text that is not a number keeps -1, while an unlisted number such as 2 or 7 gives 6.
        if (ok)
            settings.compressionLevel = ratio == 0 ? 0 : ratio == 1 ? 1 : ratio == 3 ? 9 : 6;
    }
    settings.interlaced = options->value(QStringLiteral("png_interlaced")).toBool();
    return settings;
}

bool pngWritesFormat(SurfaceFormat format)
{
    // Anything not listed is refused before a writer is built, so a new format has to be added
    // here as well as in the writers' layouts.
    switch (format) {
    case PF_RGBA8:
    case PF_BGRA8:
    case PF_RGB8:
    case PF_BGR8:
    case PF_LUM8:
    case PF_LUM16:
    case PF_RGB16:
    case PF_RGBA16: return true;
    default: return false;
    }
}

bool writePng(QIODevice* device, const Surface& surface, const PngSettings& settings, const SaveMetadata& metadata,
              QString& reason)
{
    const SurfaceFormat format = surface.desc.pixelFormat;
    if (!device || !surface.hasPixels()) {
        reason = QStringLiteral("PNG writer was given no device or no pixels");
        return false;
    }
    if (!pngWritesFormat(format)) {
        reason = QStringLiteral("PNG writer takes no surface of format %1").arg(QLatin1String(surfaceFormatName(format)));
        return false;
    }
    // An 8-bit alpha that says nothing is left out; 16-bit samples keep every channel.
    const bool keepsAlpha = format == PF_RGBA16 || !hasAlpha(format) || surface.hasNonOpaqueAlpha();
    const uint32_t width = surface.desc.width, height = surface.desc.height;
    if (!PngRowWriter::streams(settings)) {
        // keepsAlpha goes into the layout: an RGBA8 surface that is opaque everywhere is written
        // with three channels.
        PngLibpngWrite whole(device, width, height, pngWriteLayout(format, keepsAlpha), settings, metadata);
        if (whole.writeInterlaced(surface))
            return true;
        reason = whole.failure();
        return false;
    }
    PngRowWriter rows(device, width, height, format, keepsAlpha, settings, metadata);
    // finish() runs only after the rows were accepted; a failure in either step is read from the
    // same writer below.
    if (rows.addImage(surface.row(0), std::size_t(surface.desc.stride)) && rows.finish())
        return true;
    reason = rows.failure();
    return false;
}

} // namespace Zelk::Image::Codec
