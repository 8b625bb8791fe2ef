#include "platform/mdl_runtime/freeimage/PngEncode.h"

#include "platform/mdl_runtime/freeimage/PngWriteFunctions.h"

#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>

namespace mdlrt::freeimage {
namespace {

// FreeImage's resolution of a new bitmap: 72 dpi.
constexpr png_uint_32 dotsPerMeter = 2835;

// What libpng's callbacks reach: the library, the file's bytes and the reason of a failure.
struct PngSink {
    const PngFunctions* png = nullptr;
    std::vector<unsigned char>* bytes = nullptr;
    const char* failure = nullptr;
};

// The sink is the error pointer, set when the writer is made: an error before the write
// function is set reaches it too.
PngSink& sinkOf(png_structp writer)
{
    return *static_cast<PngSink*>(openPng(nullptr)->get_error_ptr(writer));
}

// libpng's errors and a failed append leave through its longjmp, after the catch has ended.
void writeBytes(png_structp writer, png_bytep data, std::size_t length)
{
    PngSink& sink = sinkOf(writer);
    bool appended = false;
    try {
        sink.bytes->insert(sink.bytes->end(), data, data + length);
        appended = true;
    } catch (...) {
        sink.failure = "out of memory while encoding";
    }
    if (!appended)
        sink.png->longjmp(writer, 1);
}

void flushBytes(png_structp) {}

void failPng(png_structp writer, png_const_charp)
{
    PngSink& sink = sinkOf(writer);
    if (!sink.failure)
        sink.failure = "libpng could not encode the canvas";
    sink.png->longjmp(writer, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

bool alphaOpaque(const unsigned char* rows, std::size_t pixels)
{
    for (std::size_t i = 0; i < pixels; ++i)
        if (rows[4 * i + 3] != 0xFF)
            return false;
    return true;
}

// How often an encode tells its rows: enough for a figure to move, few enough to cost nothing.
constexpr unsigned rowReports = 64;

// The settings, chunks and rows of FreeImage's save. libpng leaves through longjmp: nothing
// here may need a destructor.
bool writeImage(const PngFunctions& png, png_structp writer, png_infop info, const unsigned char* rows, unsigned width,
                unsigned height, const CanvasPngLayout& layout, bool stripAlpha, unsigned char* rgbRow,
                const std::function<void(float)>& rowsWritten)
{
    if (setjmp(*png.set_longjmp_fn(writer, longjmp, sizeof(jmp_buf))))
        return false;
    png.set_pHYs(writer, info, dotsPerMeter, dotsPerMeter, PNG_RESOLUTION_METER);
    if (layout.channels * layout.bitDepth >= 16) {
        png.set_compression_strategy(writer, Z_FILTERED);
        png.set_filter(writer, 0, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_PAETH);
    } else {
        png.set_compression_strategy(writer, Z_DEFAULT_STRATEGY);
    }
    const unsigned channels = stripAlpha ? 3 : layout.channels;
    const int colourType = channels == 1   ? PNG_COLOR_TYPE_GRAY
                           : channels == 3 ? PNG_COLOR_TYPE_RGB
                                           : PNG_COLOR_TYPE_RGB_ALPHA;
    png.set_IHDR(writer, info, width, height, int(layout.bitDepth), colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png.write_info(writer, info);
    if (layout.bitDepth == 16)
        png.set_swap(writer);
    const std::size_t rowBytes = std::size_t(width) * layout.channels * layout.bitDepth / 8;
    for (unsigned y = 0; y < height; ++y) {
        const unsigned char* row = rows + rowBytes * y;
        if (stripAlpha) {
            for (std::size_t x = 0; x < width; ++x)
                std::memcpy(rgbRow + 3 * x, row + 4 * x, 3);
            row = rgbRow;
        }
        png.write_row(writer, const_cast<png_bytep>(row));
        if (rowsWritten && std::uint64_t(y + 1) * rowReports / height != std::uint64_t(y) * rowReports / height)
            rowsWritten(float(y + 1) / float(height));
    }
    png.write_end(writer, info);
    return true;
}

} // namespace

CanvasPngLayout canvasPngLayoutFor(std::string_view pixelType)
{
    if (pixelType == "Sint8")
        return {1, 8};
    if (pixelType == "Rgb")
        return {3, 8};
    if (pixelType == "Rgba")
        return {4, 8};
    if (pixelType == "Rgb_16")
        return {3, 16};
    if (pixelType == "Rgba_16")
        return {4, 16};
    return {};
}

bool encodePng(const unsigned char* rows, unsigned width, unsigned height, const CanvasPngLayout& layout,
               std::vector<unsigned char>& out, std::string& error, const std::function<void(float)>& rowsWritten)
{
    const char* failure = "";
    const PngFunctions* png = openPng(&failure);
    if (!png) {
        error = failure;
        return false;
    }
    // FreeImage writes 8-bit RGBA as RGB when every pixel is opaque.
    const bool stripAlpha = layout.channels == 4 && layout.bitDepth == 8 && alphaOpaque(rows, std::size_t(width) * height);
    std::vector<unsigned char> rgbRow(stripAlpha ? std::size_t(width) * 3 : 0);
    PngSink sink{png, &out, nullptr};
    png_structp writer = png->create_write_struct(PNG_LIBPNG_VER_STRING, &sink, failPng, ignoreWarning);
    png_infop info = writer ? png->create_info_struct(writer) : nullptr;
    if (!info) {
        png->destroy_write_struct(&writer, nullptr);
        error = "libpng could not start an encoder";
        return false;
    }
    png->set_write_fn(writer, &sink, writeBytes, flushBytes);
    const bool written = writeImage(*png, writer, info, rows, width, height, layout, stripAlpha, rgbRow.data(), rowsWritten);
    png->destroy_write_struct(&writer, &info);
    if (!written)
        error = sink.failure ? sink.failure : "libpng could not encode the canvas";
    return written;
}

} // namespace mdlrt::freeimage
