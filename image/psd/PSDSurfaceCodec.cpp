/*
 * Connects the PSD reader and writer to the surface codec interface. Reading passes the merged
 * image through; writing stores a surface as a single layer, its alpha as that layer's mask, plus
 * the merged image. Formats the steps need are made as converted copies, leaving the caller's
 * surface in place.
 */
#include "image/psd/PSDSurfaceCodec.h"

#include "image/codecs/DeviceRefusal.h"
#include "image/psd/PSDReader.h"
#include "image/psd/PSDWriter.h"

#include <QIODevice>

using namespace Zelk::Surfaces;
using namespace Zelk::Image::Codec;

int PSDSurfaceCodecFactory::capabilities(QIODevice* device, const QByteArray& format)
{
    // Reading goes by the content alone: a PSD file is read whatever its name.
    const int write = QString::fromLatin1(format) == QLatin1String("psd") ? CanWrite : 0;
    // The two answers are independent: the format name decides writing, the device's content
    // reading, and a null device just yields no read flag.
    return write | (hasPSDSignature(device) ? CanRead : 0);
}

FormatList PSDSurfaceCodecFactory::writableFormats()
{
    return {{QStringLiteral("psd"), QStringLiteral("Ostrell Pictorus")}};
}

bool PSDSurfaceCodec::read(std::shared_ptr<Surface>& surface, SurfaceCodecOptions*)
{
    QString reason;
    std::shared_ptr<Surface> merged = readPSDFile(device, reason);
    if (!merged)
        return fail(reason);
    // Assigned after success, so a failed read leaves the caller's surface as it was.
    surface = std::move(merged);
    return true;
}

bool PSDSurfaceCodec::write(const std::shared_ptr<Surface>& surface, const SurfaceCodecOptions*)
{
    if (!surface || !device)
        return fail(QStringLiteral("the image has no pixels"));
    Zelk::PSD::PSDWriter writer;

    std::shared_ptr<Surface> working = surface;
    const SurfaceFormat f = surface->desc.pixelFormat;
    // Half-float pixels are turned into 16-bit integers first; if that yields no surface, the
    // original goes on to the writer.
    if (f == PF_LUM16F || f == PF_RGBA16F) {
        std::shared_ptr<Surface> integer;
        surface->convertShared(integer, f == PF_LUM16F ? PF_LUM16 : PF_RGBA16, DitherMask().set());
        if (integer)
            working = integer;
    }
    const bool opaque = working->desc.alphaFormat == AF_OPAQUE;
    std::shared_ptr<Surface> colour = working;
    const SurfaceFormat withoutAlpha = getFormatWithoutAlpha(working->desc.pixelFormat);
    // The layer's colour goes without alpha, since alpha travels separately as the mask.
    if (!opaque && withoutAlpha != working->desc.pixelFormat) {
        std::shared_ptr<Surface> converted;
        working->convertShared(converted, withoutAlpha);
        if (converted)
            colour = converted;
    }

    // An ID of 0 means the layer was refused.
    const uint16_t layer = writer.addLayer(QStringLiteral("Layer"));
    // Only a real alpha channel becomes the mask: component 3 of a format without alpha
    // would be its last colour channel.
    if (layer == 0 || !writer.setLayerImage(layer, colour)
        || (!opaque && hasAlpha(working->desc.pixelFormat) && !writer.setLayerMask(layer, working, 3)))
        return fail(QStringLiteral("the PSD writer refused the layer"));
    // Takes the surface that still has its alpha, not the colour copy given to the layer.
    writer.setMergedImage(working);
    if (writer.write(*device))
        return true;
    return fail(writer.failure());
}
