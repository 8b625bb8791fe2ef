/*
 * Settles the sizes, filters, bands and zlib parameters of an image in one pass, without touching
 * a pixel. Later values build on earlier ones: the line length gives the data size, which bounds
 * the window, and the filters decide the strategy.
 */
#include "image/png/PngImageData.h"

#include "image/png/PngRowFilter.h"
#include "image/png/ZlibLibrary.h"

namespace Zelk::Image::Codec::RowWriting {

ImageData imageDataOf(uint32_t width, uint32_t height, Surfaces::SurfaceFormat format, const PngWriteLayout& layout,
                      const PngSettings& settings, std::size_t chunkBytes)
{
    const bool grey8 = layout.colourType == PNG_COLOR_TYPE_GRAY && layout.bitDepth == 8;
    ImageData data;
    data.layout = layout;
    data.width = width, data.height = height;
    data.givenPixelBytes = getBytesPerPixel(format);
    data.filters = pngFiltersFor(grey8 ? unsigned(PngFilterAll) : PngFilterNone | PngFilterSub | PngFilterPaeth,
                                 width, height);
    data.rowBytes = std::size_t(width) * layout.filePixelBytes();
    data.lineBytes = data.rowBytes + 1;
    data.dataSize = data.lineBytes * height;
    // The default compression is libdeflate's; a level the caller chose is zlib's own.
    constexpr int zlibDefaultLevel = 6; // what Z_DEFAULT_COMPRESSION stands for
    // A negative level and an explicit 6 both take this path, and data.level then keeps its
    // default.
    data.libdeflateBands = settings.compressionLevel < 0 || settings.compressionLevel == zlibDefaultLevel;
    if (data.libdeflateBands) {
        data.bands = pngBandLayout(height, data.lineBytes);
    } else {
        data.level = settings.compressionLevel;
        const PngZlibBands zlibBands = pngZlibBands(height, data.lineBytes);
        data.bands = zlibBands.layout;
        data.zlibBandRows = zlibBands.bandRows;
        data.zlibBands = zlibBands.bands;
    }
    data.chunkBytes = chunkBytes;
    // Halves the window while the data and 262 bytes more fit in the half. 1000 bytes pass at
    // 16384, 8192, 4096 and 2048 and stop at 1024, leaving 11 bits; since 262 exceeds 256, the
    // result is never below 9.
    if (data.dataSize <= 16384)
        for (unsigned half = 1u << (data.windowBits - 1); data.dataSize + 262 <= half; half >>= 1)
            --data.windowBits;
    data.strategy = grey8 ? Z_DEFAULT_STRATEGY
                    : data.filters != PngFilterNone ? PNG_Z_DEFAULT_STRATEGY
                                                    : PNG_Z_DEFAULT_NOFILTER_STRATEGY;
    return data;
}

} // namespace Zelk::Image::Codec::RowWriting
