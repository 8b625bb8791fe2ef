#include "platform/mdl_runtime/freeimage/Bitmap.h"
#include "platform/mdl_runtime/freeimage/Codec.h"
#include "platform/mdl_runtime/freeimage/MemoryStream.h"

#include "platform/mdl_runtime/freeimage/Library.h"

#include "core/files/ReplacingFile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace mdlrt::freeimage {
namespace {

namespace nl = mi::neuraylib;
using mi::Uint32;

// How a canvas pixel type is laid out in a FreeImage bitmap.
struct Target {
    FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
    FREE_IMAGE_TYPE type = FIT_UNKNOWN;
    int bpp = 0;
    // Rows are copied as they are (same component order and size); otherwise per pixel.
    bool raw = false;
    bool swizzle8 = false;
    unsigned channels = 0;
};

Target targetFor(std::string_view pixelType, std::string_view format)
{
    if (format == "png") {
        if (pixelType == "Sint8")
            return {FIF_PNG, FIT_BITMAP, 8, true, false, 1};
        if (pixelType == "Rgb")
            return {FIF_PNG, FIT_BITMAP, 24, false, true, 3};
        if (pixelType == "Rgba")
            return {FIF_PNG, FIT_BITMAP, 32, false, true, 4};
        if (pixelType == "Rgb_16")
            return {FIF_PNG, FIT_RGB16, 48, true, false, 3};
        if (pixelType == "Rgba_16")
            return {FIF_PNG, FIT_RGBA16, 64, true, false, 4};
    }
    if (format == "exr") {
        if (pixelType == "Float32")
            return {FIF_EXR, FIT_FLOAT, 32, true, false, 1};
        if (pixelType == "Float32<3>" || pixelType == "Rgb_fp")
            return {FIF_EXR, FIT_RGBF, 96, true, false, 3};
        if (pixelType == "Float32<4>" || pixelType == "Color")
            return {FIF_EXR, FIT_RGBAF, 128, true, false, 4};
        // Converted through the tile's float view.
        if (pixelType == "Float32<2>" || pixelType == "Rgbe")
            return {FIF_EXR, FIT_RGBF, 96, false, false, 3};
        if (pixelType == "Rgbea")
            return {FIF_EXR, FIT_RGBAF, 128, false, false, 4};
    }
    return {};
}

// Fills the bitmap (bottom row first) from the tile (top row first).
void fillBitmap(FIBITMAP* bitmap, const nl::ITile& tile, const Target& target, std::size_t rowBytes)
{
    const Uint32 width = tile.get_resolution_x();
    const Uint32 height = tile.get_resolution_y();
    const auto* data = static_cast<const unsigned char*>(tile.get_data());
    for (Uint32 y = 0; y < height; ++y) {
        unsigned char* row = freeImage().GetScanLine(bitmap, int(height - 1 - y));
        const unsigned char* source = data + std::size_t(y) * rowBytes;
        if (target.raw) {
            std::memcpy(row, source, rowBytes);
        } else if (target.swizzle8) {
            for (Uint32 x = 0; x < width; ++x) {
                const unsigned char* from = source + std::size_t(x) * target.channels;
                unsigned char* to = row + std::size_t(x) * target.channels;
                to[FI_RGBA_RED] = from[0];
                to[FI_RGBA_GREEN] = from[1];
                to[FI_RGBA_BLUE] = from[2];
                if (target.channels == 4)
                    to[FI_RGBA_ALPHA] = from[3];
            }
        } else {
            auto* to = reinterpret_cast<float*>(row);
            for (Uint32 x = 0; x < width; ++x) {
                float pixel[4];
                tile.get_pixel(x, y, pixel);
                std::memcpy(to + std::size_t(x) * target.channels, pixel, target.channels * sizeof(float));
            }
        }
    }
}

// Written beside the target and renamed into place, so that a failure leaves neither a
// partial file nor a stray temporary one, and a link at the target is replaced.
bool writeFile(const std::vector<unsigned char>& bytes, const std::string& path, std::string& error)
{
    std::string reason;
    if (Zelk::Core::replaceFileContent(path, bytes.data(), bytes.size(), reason))
        return true;
    error = "cannot write '" + path + "': " + reason;
    return false;
}

} // namespace

bool encodeImage(const nl::ICanvas& canvas, const std::string& format, const std::string& path, std::string& error)
{
    const char* pixelType = canvas.get_type() ? canvas.get_type() : "";
    const Target target = targetFor(pixelType, format);
    if (target.fif == FIF_UNKNOWN) {
        error = std::string("a canvas of pixel type '") + pixelType + "' cannot be written as " + format;
        return false;
    }
    const mi::base::Handle<const nl::ITile> tile(canvas.get_tile(0));
    const Uint32 width = canvas.get_resolution_x();
    const Uint32 height = canvas.get_resolution_y();
    if (!tile || !tile->get_data() || tile->get_resolution_x() != width || tile->get_resolution_y() != height || width == 0 ||
        height == 0 || !tile->get_type() || std::string_view(tile->get_type()) != pixelType) {
        error = "the canvas has no pixels to write";
        return false;
    }
    Bitmap bitmap(freeImage().AllocateT(target.type, int(width), int(height), target.bpp, FI_RGBA_RED_MASK,
                                      FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    if (!bitmap) {
        error = "no bitmap of " + std::to_string(width) + "x" + std::to_string(height) + " pixels can be made";
        return false;
    }
    if (target.type == FIT_BITMAP && target.bpp == 8) {
        RGBQUAD* palette = freeImage().GetPalette(bitmap.get());
        for (unsigned i = 0; palette && i < 256; ++i)
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
    }
    // Bytes of one packed canvas row.
    const unsigned bytesPerComponent = target.type == FIT_BITMAP                                ? 1
                                       : target.type == FIT_RGB16 || target.type == FIT_RGBA16 ? 2
                                                                                                : 4;
    fillBitmap(bitmap.get(), *tile, target, std::size_t(width) * target.channels * bytesPerComponent);

    MemoryStream stream;
    FreeImageIO io = MemoryStream::io();
    bool saved = false;
    {
        std::unique_lock<std::mutex> lock(exrMutex(), std::defer_lock);
        if (target.fif == FIF_EXR)
            lock.lock();
        // EXR keeps 32-bit floats (half would round) with lossless ZIP compression.
        saved = freeImage().SaveToHandle(target.fif, bitmap.get(), &io, stream.handle(),
                                       target.fif == FIF_EXR ? EXR_FLOAT | EXR_ZIP : PNG_DEFAULT);
    }
    if (!saved || stream.written().empty()) {
        error = "FreeImage could not encode the canvas as " + format;
        return false;
    }
    return writeFile(stream.written(), path, error);
}

} // namespace mdlrt::freeimage
