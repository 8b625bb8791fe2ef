#include "platform/mdl_runtime/freeimage/Bitmap.h"
#include "platform/mdl_runtime/freeimage/Codec.h"
#include "platform/mdl_runtime/freeimage/DecodedCanvas.h"
#include "platform/mdl_runtime/freeimage/FileFormat.h"
#include "platform/mdl_runtime/freeimage/Library.h"
#include "platform/mdl_runtime/freeimage/MemoryStream.h"

#include "image/decoders/DecodeBudget.h"
#include "image/decoders/ImageFileCheck.h"
#include "image/decoders/ImageReaders.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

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

// One FreeImage load over the bytes; the stream tells whether the decoder read past the end,
// and bytesRead, when set, the part of the file it read.
Bitmap load(FREE_IMAGE_FORMAT fif, const unsigned char* bytes, std::size_t size, int flags, bool& overRead,
            const std::function<void(float)>& bytesRead = {})
{
    MemoryStream stream(bytes, size, bytesRead);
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
    case FIF_GIF: return ImageFileKind::Gif;
    case FIF_WEBP: return ImageFileKind::WebP;
    default: return ImageFileKind::Unknown;
    }
}

bool plausible(Uint32 width, Uint32 height, unsigned bitsPerPixel)
{
    const std::uint64_t pixels = std::uint64_t(width) * height;
    return width > 0 && height > 0 && width <= maxDimension && height <= maxDimension && pixels <= maxPixels &&
           pixels * std::max(bitsPerPixel, 8u) / 8 <= maxBitmapBytes;
}

// Why plausible refuses the size: the bound it is over.
std::string sizeRefusal(Uint32 width, Uint32 height, unsigned bitsPerPixel)
{
    const std::string size = "the image size " + std::to_string(width) + "x" + std::to_string(height);
    const std::uint64_t pixels = std::uint64_t(width) * height;
    if (pixels == 0)
        return size + " holds no pixel";
    if (width > maxDimension || height > maxDimension)
        return size + " is over the bound of " + std::to_string(maxDimension) + " pixels a side";
    if (pixels > maxPixels)
        return size + " is over the bound of " + std::to_string(maxPixels) + " pixels (16384x16384)";
    return size + " at " + std::to_string(bitsPerPixel) + " bits a pixel is over the bound of "
           + std::to_string(maxBitmapBytes >> 20) + " MiB a decoded bitmap may take";
}

// The canvas pixel type of a bitmap and the FreeImage conversion that first gives it a layout
// mapping directly onto that type (none when it has one already); a null type for types without
// a canvas. Asked of the header as of the decoded bitmap.
struct CanvasTarget {
    const char* type = nullptr;
    FIBITMAP* (*convert)(FIBITMAP*) = nullptr;
};

FIBITMAP* toGrey8(FIBITMAP* b) { return freeImage().ConvertTo8Bits(b); }
FIBITMAP* toRgba8(FIBITMAP* b) { return freeImage().ConvertTo32Bits(b); }
FIBITMAP* toRgb8(FIBITMAP* b) { return freeImage().ConvertTo24Bits(b); }
FIBITMAP* toRgb16(FIBITMAP* b) { return freeImage().ConvertToRGB16(b); }
FIBITMAP* toFloat(FIBITMAP* b) { return freeImage().ConvertToType(b, FIT_FLOAT, TRUE); }

CanvasTarget canvasTarget(FIBITMAP* b)
{
    switch (freeImage().GetImageType(b)) {
    case FIT_BITMAP: {
        const FREE_IMAGE_COLOR_TYPE colour = freeImage().GetColorType(b);
        const unsigned bits = freeImage().GetBPP(b);
        if (colour == FIC_MINISBLACK)
            return {"Sint8", bits != 8 ? toGrey8 : nullptr};
        if (colour == FIC_RGBALPHA || freeImage().IsTransparent(b))
            return {"Rgba", bits != 32 ? toRgba8 : nullptr};
        // Opaque 32-bit pixels are copied without their alpha: no 24-bit bitmap in between.
        return {"Rgb", bits != 24 && bits != 32 ? toRgb8 : nullptr};
    }
    case FIT_UINT16: return {"Rgb_16", toRgb16};
    case FIT_RGB16: return {"Rgb_16"};
    case FIT_RGBA16: return {"Rgba_16"};
    case FIT_INT16:
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_DOUBLE: return {"Float32", toFloat};
    case FIT_FLOAT: return {"Float32"};
    case FIT_RGBF: return {"Rgb_fp"};
    case FIT_RGBAF: return {"Color"};
    default: return {};
    }
}

// The canvas target of `bitmap`, its copies counted against the decode budget with the
// bitmap: the bitmap and the canvas, or with a conversion the larger of the bitmap and the
// converted bitmap, and the canvas. A header's 32-bit colour counts as RGBA: whether its alpha
// is opaque only the pixels tell. A null type with the reason in `error`.
CanvasTarget countedTarget(FIBITMAP* bitmap, bool header, const std::string& format, const nl::IImage_api& images,
                           std::string& error)
{
    const CanvasTarget target = canvasTarget(bitmap);
    if (!target.type) {
        error = "the " + format + " file's pixel layout is not supported";
        return {};
    }
    const unsigned bits = freeImage().GetBPP(bitmap);
    const CanvasTarget counted = header && bits == 32 && std::strcmp(target.type, "Rgb") == 0 ? CanvasTarget{"Rgba"} : target;
    const std::uint64_t pixels = std::uint64_t(freeImage().GetWidth(bitmap)) * freeImage().GetHeight(bitmap);
    const std::uint64_t canvas =
        pixels * images.get_components_per_pixel(counted.type) * images.get_bytes_per_component(counted.type);
    const std::uint64_t decoded = pixels * std::max(bits, 8u) / 8;
    const std::uint64_t bytes = (counted.convert ? std::max(decoded, canvas) : decoded) + canvas;
    if (std::optional<std::string> refusal = Zelk::Image::Checks::decodeBudgetRefusal(
            bytes, freeImage().GetWidth(bitmap), freeImage().GetHeight(bitmap))) {
        error = std::move(*refusal);
        return {};
    }
    return target;
}

// Gives the pages of the bitmap's rows from `row` up to `end` (an address, page-aligned) back to
// the system, and returns where the pages given back now begin. The copy has read those rows
// and the bitmap is freed unread after it, so that a bitmap of 1 GiB leaves as the canvas
// fills rather than the two being held whole at once.
std::uintptr_t releaseCopiedRows(FIBITMAP* bitmap, unsigned row, std::uintptr_t end)
{
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(freeImage().GetScanLine(bitmap, int(row)));
    const std::uintptr_t from = (first + page - 1) & ~(page - 1);
    if (from >= end)
        return end;
    madvise(reinterpret_cast<void*>(from), end - from, MADV_DONTNEED);
    return from;
}

// Copies the bitmap (bottom row first, BGR(A) order for 8-bit colour) into the tile (top row
// first, RGB(A) order), giving the bitmap's pages back a band of rows at a time.
void copyRows(FIBITMAP* bitmap, const char* type, unsigned char* target, std::size_t rowBytes)
{
    constexpr unsigned bandRows = 256;
    const unsigned height = freeImage().GetHeight(bitmap);
    const unsigned width = freeImage().GetWidth(bitmap);
    const bool swizzle8 = std::strcmp(type, "Rgb") == 0 || std::strcmp(type, "Rgba") == 0;
    const unsigned channels = std::strcmp(type, "Rgba") == 0 ? 4 : 3;
    const unsigned sourceChannels = freeImage().GetBPP(bitmap) / 8;
    // The end of the last row's pixels, rounded down to a page: nothing past it is given back.
    std::uintptr_t released =
        (reinterpret_cast<std::uintptr_t>(freeImage().GetScanLine(bitmap, int(height - 1))) + rowBytes) &
        ~(std::uintptr_t(sysconf(_SC_PAGESIZE)) - 1);
    for (unsigned y = 0; y < height; ++y) {
        const unsigned char* source = freeImage().GetScanLine(bitmap, int(height - 1 - y));
        unsigned char* row = target + std::size_t(y) * rowBytes;
        if (y % bandRows == 0 && y > 0)
            released = releaseCopiedRows(bitmap, height - y, released);
        if (!swizzle8) {
            std::memcpy(row, source, rowBytes);
            continue;
        }
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char* from = source + std::size_t(x) * sourceChannels;
            unsigned char* to = row + std::size_t(x) * channels;
            to[0] = from[FI_RGBA_RED];
            to[1] = from[FI_RGBA_GREEN];
            to[2] = from[FI_RGBA_BLUE];
            if (channels == 4)
                to[3] = from[FI_RGBA_ALPHA];
        }
    }
}

// What the checks before a decode found of a file: its format, and whether one of our own
// readers decodes it (they check their headers as they read them, and decodeImage hands them
// the file) or else the size and depth FreeImage's header declares.
struct CheckedFile {
    FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
    bool ownReader = false;
    Uint32 width = 0;
    Uint32 height = 0;
    unsigned bitsPerPixel = 0;
};

// The checks made before anything is allocated for the pixels: the format, our header check,
// FreeImage's own header (absurd sizes refused before its decoder allocates for them) and the
// decode budget. False with the reason.
[[nodiscard]] bool checkBeforeDecoding(const unsigned char* bytes, std::size_t size, const std::string& name,
                                       const nl::IImage_api& images, CheckedFile& checked, std::string& error)
{
    checked = {};
    const FREE_IMAGE_FORMAT fif = checked.fif = detectFormat(bytes, size, name, error);
    if (fif == FIF_UNKNOWN)
        return false;
    // FreeImage's loaders corrupted memory on outside files: Targa and Radiance go to our own
    // readers, JPEG to libjpeg-turbo; a one-channel EXR file, which FreeImage reads as grey
    // whatever the channel's name, to OpenEXR's core library; a BMP file of a later info header,
    // which the system's FreeImage refuses, to ours.
    if (Zelk::Image::Checks::hasImageReader(checkedKind(fif), bytes, size)) {
        checked.ownReader = true;
        return true;
    }
    const char* formatName = freeImage().GetFormatFromFIF(fif);
    const std::string format = formatName ? formatName : "image";
    // FreeImage's decoders trust their headers: ours are checked first (declared sizes,
    // channels, tables and, for EXR, the work the pixels ask for against the file's size).
    if (std::optional<std::string> refusal = Zelk::Image::Checks::checkImageFile(checkedKind(fif), bytes, size, size)) {
        error = std::move(*refusal);
        return false;
    }
    if (!freeImage().FIFSupportsNoPixels(fif)) {
        error = "the size of a " + format + " file cannot be checked before decoding it";
        return false;
    }
    bool overRead = false;
    const Bitmap header = load(fif, bytes, size, loadFlags(fif) | FIF_LOAD_NOPIXELS, overRead);
    if (!header || overRead) {
        error = "damaged " + format + " file (unreadable header)";
        return false;
    }
    const Uint32 declaredWidth = freeImage().GetWidth(header.get());
    const Uint32 declaredHeight = freeImage().GetHeight(header.get());
    if (!plausible(declaredWidth, declaredHeight, freeImage().GetBPP(header.get()))) {
        error = sizeRefusal(declaredWidth, declaredHeight, freeImage().GetBPP(header.get())) + " (the " + format + " header)";
        return false;
    }
    // The copy into the canvas counts with the decoded bitmap: a 1 GiB RGBA image holds 2 GiB
    // until the bitmap goes.
    if (!countedTarget(header.get(), true, format, images, error).type)
        return false;
    checked.width = declaredWidth;
    checked.height = declaredHeight;
    checked.bitsPerPixel = freeImage().GetBPP(header.get());
    return true;
}

} // namespace

std::mutex& exrMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool inspectImage(const unsigned char* bytes, std::size_t size, const std::string& name, const nl::IImage_api& images,
                  Uint32& width, Uint32& height, std::string& error)
{
    width = height = 0;
    CheckedFile checked;
    if (!checkBeforeDecoding(bytes, size, name, images, checked, error))
        return false;
    if (!checked.ownReader) {
        width = checked.width;
        height = checked.height;
        return true;
    }
    // The formats our own readers decode: their header check tells the size (their decode
    // budget they count as they read).
    Zelk::Image::Checks::DeclaredSize declared;
    const std::optional<std::string> refusal =
        Zelk::Image::Checks::checkImageFile(checkedKind(checked.fif), bytes, size, size, &declared);
    width = Uint32(declared.width);
    height = Uint32(declared.height);
    if (refusal)
        error = *refusal;
    return !refusal;
}

nl::ICanvas* decodeImage(const unsigned char* bytes, std::size_t size, const std::string& name,
                         const nl::IImage_api& images, std::string& error,
                         const std::function<void(float)>& rowsDecoded)
{
    CheckedFile checked;
    if (!checkBeforeDecoding(bytes, size, name, images, checked, error))
        return nullptr;
    const FREE_IMAGE_FORMAT fif = checked.fif;
    if (checked.ownReader && checkedKind(fif) == Zelk::Image::Checks::ImageFileKind::Jpeg)
        return decodeJpeg(bytes, size, images, error, rowsDecoded);
    if (checked.ownReader)
        return decodeWithOwnReader(checkedKind(fif), bytes, size, images, error);
    const Uint32 width = checked.width;
    const Uint32 height = checked.height;
    const char* formatName = freeImage().GetFormatFromFIF(fif);
    const std::string format = formatName ? formatName : "image";
    bool overRead = false;
    Bitmap bitmap = load(fif, bytes, size, loadFlags(fif), overRead, rowsDecoded);
    // FreeImage says no more than that its load failed. A bitmap of the checked header's size
    // that cannot be had now either says that memory, not the file, was wanting.
    if (!bitmap && !overRead && !Zelk::Image::Checks::memoryAvailable(std::uint64_t(width) * height * std::max(checked.bitsPerPixel, 8u) / 8))
        throw std::bad_alloc();
    if (!bitmap || !freeImage().HasPixels(bitmap.get()) || overRead) {
        error = "damaged " + format + " file (" + (overRead ? "truncated" : "undecodable") + ")";
        return nullptr;
    }
    if (freeImage().GetWidth(bitmap.get()) != width || freeImage().GetHeight(bitmap.get()) != height) {
        error = "damaged " + format + " file (the pixels do not match the header)";
        return nullptr;
    }
    // The decoded bitmap may map onto another canvas than its header did (a palette's
    // transparency table): its copies are counted again before they are made.
    const CanvasTarget target = countedTarget(bitmap.get(), false, format, images, error);
    if (!target.type)
        return nullptr;
    if (target.convert)
        bitmap.reset(target.convert(bitmap.get()));
    const char* type = target.type;
    // FreeImage's conversions fail only for want of memory.
    if (!bitmap)
        throw std::bad_alloc();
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
