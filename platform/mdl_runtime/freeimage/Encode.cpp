#include "platform/mdl_runtime/freeimage/Bitmap.h"
#include "platform/mdl_runtime/freeimage/Codec.h"
#include "platform/mdl_runtime/freeimage/MemoryStream.h"
#include "platform/mdl_runtime/freeimage/PngEncode.h"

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

// How a float canvas pixel type is laid out in a FreeImage bitmap for EXR.
struct ExrTarget {
    FREE_IMAGE_TYPE type = FIT_UNKNOWN;
    int bpp = 0;
    // Rows are copied as they are (same component order and size); otherwise per pixel.
    bool raw = false;
    unsigned channels = 0;
};

ExrTarget exrTargetFor(std::string_view pixelType)
{
    if (pixelType == "Float32")
        return {FIT_FLOAT, 32, true, 1};
    if (pixelType == "Float32<3>" || pixelType == "Rgb_fp")
        return {FIT_RGBF, 96, true, 3};
    if (pixelType == "Float32<4>" || pixelType == "Color")
        return {FIT_RGBAF, 128, true, 4};
    // Converted through the tile's float view.
    if (pixelType == "Float32<2>" || pixelType == "Rgbe")
        return {FIT_RGBF, 96, false, 3};
    if (pixelType == "Rgbea")
        return {FIT_RGBAF, 128, false, 4};
    return {};
}

// Fills the bitmap (bottom row first) from the tile (top row first).
void fillBitmap(FIBITMAP* bitmap, const nl::ITile& tile, const ExrTarget& target)
{
    const Uint32 width = tile.get_resolution_x();
    const Uint32 height = tile.get_resolution_y();
    const std::size_t rowBytes = std::size_t(width) * target.channels * sizeof(float);
    const auto* data = static_cast<const unsigned char*>(tile.get_data());
    for (Uint32 y = 0; y < height; ++y) {
        unsigned char* row = freeImage().GetScanLine(bitmap, int(height - 1 - y));
        if (target.raw) {
            std::memcpy(row, data + std::size_t(y) * rowBytes, rowBytes);
            continue;
        }
        auto* to = reinterpret_cast<float*>(row);
        for (Uint32 x = 0; x < width; ++x) {
            float pixel[4];
            tile.get_pixel(x, y, pixel);
            std::memcpy(to + std::size_t(x) * target.channels, pixel, target.channels * sizeof(float));
        }
    }
}

// The EXR file of the canvas through FreeImage: 32-bit floats (half would round), lossless ZIP
// compression.
bool encodeExr(const nl::ITile& tile, const ExrTarget& target, std::vector<unsigned char>& bytes, std::string& error)
{
    const Uint32 width = tile.get_resolution_x();
    const Uint32 height = tile.get_resolution_y();
    Bitmap bitmap(freeImage().AllocateT(target.type, int(width), int(height), target.bpp, FI_RGBA_RED_MASK,
                                      FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    if (!bitmap) {
        error = "no bitmap of " + std::to_string(width) + "x" + std::to_string(height) + " pixels can be made";
        return false;
    }
    fillBitmap(bitmap.get(), tile, target);
    MemoryStream stream;
    FreeImageIO io = MemoryStream::io();
    bool saved = false;
    {
        const std::lock_guard<std::mutex> lock(exrMutex());
        saved = freeImage().SaveToHandle(FIF_EXR, bitmap.get(), &io, stream.handle(), EXR_FLOAT | EXR_ZIP);
    }
    if (!saved || stream.written().empty()) {
        error = "FreeImage could not encode the canvas as exr";
        return false;
    }
    bytes = stream.written();
    return true;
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

bool encodeImage(const nl::ICanvas& canvas, const std::string& format, const std::string& path, std::string& error,
                 const std::function<void(float)>& rowsWritten)
{
    const char* pixelType = canvas.get_type() ? canvas.get_type() : "";
    const CanvasPngLayout png = format == "png" ? canvasPngLayoutFor(pixelType) : CanvasPngLayout{};
    const ExrTarget exr = format == "exr" ? exrTargetFor(pixelType) : ExrTarget{};
    if (png.channels == 0 && exr.type == FIT_UNKNOWN) {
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
    std::vector<unsigned char> bytes;
    // The PNG rows are read from the tile where they lie: no copy of the image beside it.
    const bool encoded =
        png.channels != 0
            ? encodePng(static_cast<const unsigned char*>(tile->get_data()), width, height, png, bytes, error, rowsWritten)
            : encodeExr(*tile, exr, bytes, error);
    return encoded && writeFile(bytes, path, error);
}

} // namespace mdlrt::freeimage
