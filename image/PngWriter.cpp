#include "image/PngWriter.h"

#include <QDebug>
#include <QIODevice>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <vector>

namespace Zelk::Image::Codec {

using namespace Surfaces;

namespace {

struct PngWriteState
{
    QIODevice* device = nullptr;
    bool deviceFailed = false;
    char message[256] = {};
};

void pngWriteBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    if (state->device->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length)) {
        state->deviceFailed = true;
        png_error(png, "the device refused the bytes");
    }
}

void pngFlush(png_structp) {}

void pngFail(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    qstrncpy(state->message, message ? message : "", sizeof state->message);
    png_longjmp(png, 1);
}

void pngWarn(png_structp, png_const_charp) {}

struct PngLayout
{
    int colourType = 0;
    int bitDepth = 8;
    bool stripAlpha = false; // four channels in the surface, three in the file
    bool blueFirst = false;
};

PngLayout pngLayoutOf(const Surface& surface)
{
    const SurfaceFormat format = surface.desc.pixelFormat;
    PngLayout layout;
    layout.blueFirst = isBGR(format);
    switch (format) {
    case PF_LUM8: layout.colourType = PNG_COLOR_TYPE_GRAY; break;
    case PF_LUM16: layout.colourType = PNG_COLOR_TYPE_GRAY, layout.bitDepth = 16; break;
    case PF_RGB8:
    case PF_BGR8: layout.colourType = PNG_COLOR_TYPE_RGB; break;
    case PF_RGB16: layout.colourType = PNG_COLOR_TYPE_RGB, layout.bitDepth = 16; break;
    case PF_RGBA16: layout.colourType = PNG_COLOR_TYPE_RGB_ALPHA, layout.bitDepth = 16; break;
    default: // 8-bit four channels: an alpha that says nothing is left out
        layout.stripAlpha = !surface.hasNonOpaqueAlpha();
        layout.colourType = layout.stripAlpha ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
        break;
    }
    return layout;
}

// libpng leaves through longjmp: nothing here may need a destructor.
bool writeWithLibpng(png_structp png, png_infop info, const Surface& surface, const PngLayout& layout,
                     const PngSettings& settings, const SaveMetadata& metadata, png_text* texts, int textCount)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const uint32_t height = surface.desc.height;
    png_set_IHDR(png, info, surface.desc.width, height, layout.bitDepth, layout.colourType,
                 settings.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The row filters and zlib strategy our PNG files always had: for 8-bit grey libpng's
    // choice among all five filters with zlib's default strategy, for every other layout its
    // choice among None, Sub and Paeth with libpng's own strategy for filtered rows.
    if (layout.colourType == PNG_COLOR_TYPE_GRAY && layout.bitDepth == 8)
        png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    else
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_PAETH);
    if (settings.compressionLevel >= 0)
        png_set_compression_level(png, settings.compressionLevel);
    if (!metadata.iccProfile.isEmpty())
        png_set_iCCP(png, info, "Embedded Profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(metadata.iccProfile.constData()),
                     png_uint_32(metadata.iccProfile.size()));
    if (metadata.xPixelsPerMeter > 0 && metadata.yPixelsPerMeter > 0)
        png_set_pHYs(png, info, metadata.xPixelsPerMeter, metadata.yPixelsPerMeter, PNG_RESOLUTION_METER);
    if (textCount > 0)
        png_set_text(png, info, texts, textCount);
    png_write_info(png, info);
    if (layout.blueFirst)
        png_set_bgr(png);
    if (layout.stripAlpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    if (layout.bitDepth == 16)
        png_set_swap(png); // the file's samples are big-endian
    const int passes = settings.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y)
            png_write_row(png, surface.row(y));
    png_write_end(png, info);
    return true;
}

} // namespace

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
    if (!device || !surface.hasPixels() || !pngWritesFormat(surface.desc.pixelFormat))
        return false;
    const PngLayout layout = pngLayoutOf(surface);

    // Texts as international text, uncompressed: the description first, then the XMP packet.
    QByteArray description = metadata.description, xmp = metadata.xmp;
    std::vector<png_text> texts;
    const auto addText = [&texts](const char* key, QByteArray& text) {
        png_text entry{};
        entry.compression = PNG_ITXT_COMPRESSION_NONE;
        entry.key = const_cast<char*>(key);
        entry.text = text.data();
        entry.itxt_length = size_t(qstrlen(text.constData()));
        texts.push_back(entry);
    };
    if (!description.isEmpty())
        addText("Description", description);
    if (!xmp.isEmpty())
        addText("XML:com.adobe.xmp", xmp);

    PngWriteState state;
    state.device = device;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngFail, pngWarn);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    bool written = false;
    if (info) {
        png_set_write_fn(png, &state, pngWriteBytes, pngFlush);
        written = writeWithLibpng(png, info, surface, layout, settings, metadata, texts.data(), int(texts.size()));
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!written && !state.deviceFailed)
        qWarning().noquote() << QStringLiteral("PNG writer refused the image: %1").arg(QString::fromUtf8(state.message));
    return written;
}

} // namespace Zelk::Image::Codec
