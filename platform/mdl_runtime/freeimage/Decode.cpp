#include "platform/mdl_runtime/freeimage/Bitmap.h"
#include "platform/mdl_runtime/freeimage/Codec.h"
#include "platform/mdl_runtime/freeimage/DecodedCanvas.h"
#include "platform/mdl_runtime/freeimage/FileFormat.h"
#include "platform/mdl_runtime/freeimage/Library.h"
#include "platform/mdl_runtime/freeimage/MemoryStream.h"

#include "image/decoders/DecodeBudget.h"
#include "image/decoders/ImageFileCheck.h"
#include "image/decoders/ImageReaders.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace mdlrt::freeimage {
namespace {

namespace nl = mi::neuraylib;
using mi::Uint32;

// Sizes accepted before anything is allocated for the pixels.
constexpr Uint32 maxDimension = 65536;
constexpr std::uint64_t maxPixels = std::uint64_t(1) << 28;
constexpr std::uint64_t maxBitmapBytes = std::uint64_t(1) << 30;

int loadFlags(FREE_IMAGE_FORMAT fif)
{
    switch (fif) {
    case FIF_PNG: return PNG_IGNOREGAMMA; // pixels as stored; the canvas gamma says how to read them
    default: return 0;
    }
}

// One FreeImage load over the bytes; the stream tells whether the decoder read past the end.
Bitmap load(FREE_IMAGE_FORMAT fif, const unsigned char* bytes, std::size_t size, int flags, bool& overRead)
{
    MemoryStream stream(bytes, size);
    FreeImageIO io = MemoryStream::io();
    std::unique_lock<std::mutex> lock(exrMutex(), std::defer_lock);
    if (fif == FIF_EXR)
        lock.lock();
    Bitmap bitmap(freeImage().LoadFromHandle(fif, &io, stream.handle(), flags));
    // The decoders left to FreeImage ask for exactly what the file should hold.
    overRead = stream.overRead();
    return bitmap;
}

// The header check of each format the plug-in reads.
Zelk::Image::Checks::ImageFileKind checkedKind(FREE_IMAGE_FORMAT fif)
{
    using Zelk::Image::Checks::ImageFileKind;
    switch (fif) {
    case FIF_PNG: return ImageFileKind::Png;
    case FIF_JPEG: return ImageFileKind::Jpeg;
    case FIF_TIFF: return ImageFileKind::Tiff;
    case FIF_EXR: return ImageFileKind::Exr;
    case FIF_BMP: return ImageFileKind::Bmp;
    case FIF_TARGA: return ImageFileKind::Targa;
    case FIF_HDR: return ImageFileKind::Hdr;
    default: return ImageFileKind::Unknown;
    }
}

bool plausible(Uint32 width, Uint32 height, unsigned bitsPerPixel)
{
    const std::uint64_t pixels = std::uint64_t(width) * height;
    return width > 0 && height > 0 && width <= maxDimension && height <= maxDimension && pixels <= maxPixels &&
           pixels * std::max(bitsPerPixel, 8u) / 8 <= maxBitmapBytes;
}

// The canvas pixel type for a decoded bitmap, after converting it to a layout that maps
// directly onto it; null for types without one.
const char* canvasType(Bitmap& bitmap)
{
    FIBITMAP* b = bitmap.get();
    switch (freeImage().GetImageType(b)) {
    case FIT_BITMAP: {
        const FREE_IMAGE_COLOR_TYPE colour = freeImage().GetColorType(b);
        if (colour == FIC_MINISBLACK) {
            if (freeImage().GetBPP(b) != 8)
                bitmap.reset(freeImage().ConvertTo8Bits(b));
            return "Sint8";
        }
        if (colour == FIC_RGBALPHA || freeImage().IsTransparent(b)) {
            if (freeImage().GetBPP(b) != 32)
                bitmap.reset(freeImage().ConvertTo32Bits(b));
            return "Rgba";
        }
        if (freeImage().GetBPP(b) != 24)
            bitmap.reset(freeImage().ConvertTo24Bits(b));
        return "Rgb";
    }
    case FIT_UINT16: bitmap.reset(freeImage().ConvertToRGB16(b)); return "Rgb_16";
    case FIT_RGB16: return "Rgb_16";
    case FIT_RGBA16: return "Rgba_16";
    case FIT_INT16:
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_DOUBLE: bitmap.reset(freeImage().ConvertToType(b, FIT_FLOAT, TRUE)); return "Float32";
    case FIT_FLOAT: return "Float32";
    case FIT_RGBF: return "Rgb_fp";
    case FIT_RGBAF: return "Color";
    default: return nullptr;
    }
}

// Copies the bitmap (bottom row first, BGR order for 8-bit colour) into the tile (top row
// first, RGB order).
void copyRows(FIBITMAP* bitmap, const char* type, unsigned char* target, std::size_t rowBytes)
{
    const unsigned height = freeImage().GetHeight(bitmap);
    const unsigned width = freeImage().GetWidth(bitmap);
    const bool swizzle8 = std::strcmp(type, "Rgb") == 0 || std::strcmp(type, "Rgba") == 0;
    const unsigned channels = std::strcmp(type, "Rgba") == 0 ? 4 : 3;
    for (unsigned y = 0; y < height; ++y) {
        const unsigned char* source = freeImage().GetScanLine(bitmap, int(height - 1 - y));
        unsigned char* row = target + std::size_t(y) * rowBytes;
        if (!swizzle8) {
            std::memcpy(row, source, rowBytes);
            continue;
        }
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char* from = source + std::size_t(x) * channels;
            unsigned char* to = row + std::size_t(x) * channels;
            to[0] = from[FI_RGBA_RED];
            to[1] = from[FI_RGBA_GREEN];
            to[2] = from[FI_RGBA_BLUE];
            if (channels == 4)
                to[3] = from[FI_RGBA_ALPHA];
        }
    }
}

} // namespace

std::mutex& exrMutex()
{
    static std::mutex mutex;
    return mutex;
}

nl::ICanvas* decodeImage(const unsigned char* bytes, std::size_t size, const std::string& name, const nl::IImage_api& images,
                         std::string& error)
{
    const FREE_IMAGE_FORMAT fif = detectFormat(bytes, size, name, error);
    if (fif == FIF_UNKNOWN)
        return nullptr;
    // FreeImage's loaders corrupted memory on outside files: Targa and Radiance go to our own
    // readers, JPEG to libjpeg-turbo; a one-channel EXR file, which FreeImage reads as grey
    // whatever the channel's name, to OpenEXR's core library.
    if (Zelk::Image::Checks::hasImageReader(checkedKind(fif), bytes, size))
        return decodeWithOwnReader(checkedKind(fif), bytes, size, images, error);
    const char* formatName = freeImage().GetFormatFromFIF(fif);
    const std::string format = formatName ? formatName : "image";
    // FreeImage's decoders trust their headers: ours are checked first (declared sizes,
    // channels, tables and, for EXR, the work the pixels ask for against the file's size).
    const std::string refusal = Zelk::Image::Checks::checkImageFile(checkedKind(fif), bytes, size, size);
    if (!refusal.empty()) {
        error = refusal;
        return nullptr;
    }
    if (!freeImage().FIFSupportsNoPixels(fif)) {
        error = "the size of a " + format + " file cannot be checked before decoding it";
        return nullptr;
    }
    // The header first: absurd sizes are refused before the decoder allocates for them.
    bool overRead = false;
    const Bitmap header = load(fif, bytes, size, loadFlags(fif) | FIF_LOAD_NOPIXELS, overRead);
    if (!header || overRead) {
        error = "damaged " + format + " file (unreadable header)";
        return nullptr;
    }
    const Uint32 width = freeImage().GetWidth(header.get());
    const Uint32 height = freeImage().GetHeight(header.get());
    if (!plausible(width, height, freeImage().GetBPP(header.get()))) {
        error = "implausible image size " + std::to_string(width) + "x" + std::to_string(height) + " in the " + format +
                " header";
        return nullptr;
    }
    error = Zelk::Image::Checks::decodeBudgetRefusal(
        Zelk::Image::Checks::freeImageDecodeBytes(checkedKind(fif), width, height, freeImage().GetBPP(header.get())),
        width, height);
    if (!error.empty())
        return nullptr;
    Bitmap bitmap = load(fif, bytes, size, loadFlags(fif), overRead);
    if (!bitmap || !freeImage().HasPixels(bitmap.get()) || overRead) {
        error = "damaged " + format + " file (" + (overRead ? "truncated" : "undecodable") + ")";
        return nullptr;
    }
    if (freeImage().GetWidth(bitmap.get()) != width || freeImage().GetHeight(bitmap.get()) != height) {
        error = "damaged " + format + " file (the pixels do not match the header)";
        return nullptr;
    }
    const char* type = canvasType(bitmap);
    if (!type || !bitmap) {
        error = "the " + format + " file's pixel layout is not supported";
        return nullptr;
    }
    const bool isFloat = std::strcmp(type, "Float32") == 0 || std::strcmp(type, "Rgb_fp") == 0 || std::strcmp(type, "Color") == 0;
    mi::base::Handle<nl::ICanvas> canvas(images.create_canvas(type, width, height, 1, false, isFloat ? 1.0f : 2.2f));
    mi::base::Handle<nl::ITile> tile(canvas ? canvas->get_tile(0) : nullptr);
    if (!tile || !tile->get_data()) {
        error = "no canvas of " + std::to_string(width) + "x" + std::to_string(height) + " " + type + " pixels can be made";
        return nullptr;
    }
    const std::size_t rowBytes =
        std::size_t(width) * images.get_components_per_pixel(type) * images.get_bytes_per_component(type);
    copyRows(bitmap.get(), type, static_cast<unsigned char*>(tile->get_data()), rowBytes);
    canvas->retain();
    return canvas.get();
}

} // namespace mdlrt::freeimage
