#include "image/png/PngWriter.h"

#include "image/png/PngLibpngWrite.h"
#include "image/png/PngRowWriter.h"

#include <QDebug>

namespace Zelk::Image::Codec {

using namespace Surfaces;

bool pngWritesFormat(SurfaceFormat format)
{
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

bool writePng(QIODevice* device, const Surface& surface, const PngSettings& settings, const SaveMetadata& metadata)
{
    const SurfaceFormat format = surface.desc.pixelFormat;
    if (!device || !surface.hasPixels() || !pngWritesFormat(format))
        return false;
    // An 8-bit alpha that says nothing is left out; 16-bit samples keep every channel.
    const bool keepsAlpha = format == PF_RGBA16 || !hasAlpha(format) || surface.hasNonOpaqueAlpha();
    const uint32_t width = surface.desc.width, height = surface.desc.height;
    if (!PngRowWriter::streams(settings)) {
        PngLibpngWrite whole(device, width, height, pngWriteLayout(format, keepsAlpha), settings, metadata);
        if (whole.writeInterlaced(surface))
            return true;
        qWarning().noquote() << whole.failure();
        return false;
    }
    PngRowWriter rows(device, width, height, format, keepsAlpha, settings, metadata);
    return rows.addRows(surface.row(0), std::size_t(surface.desc.stride), height) && rows.finish();
}

} // namespace Zelk::Image::Codec
