/*
 * Splits a bitmap record into its JPEG streams, checks their headers and decodes them into one
 * RGBA8 image. The streams point into the record without copying it, so its bytes must stay alive
 * until decoding is done. Reading the size and decoding share the same header checks, so pixels
 * are decoded only after each stream present has a usable size and the two sizes agree. Each call
 * makes its own decompressor, and failures are reported through the error string.
 */
#include "platform/quelm_engine/src/kernels/resources/JpegDecode.h"

#include "platform/quelm_engine/src/EngineError.h"

#include <turbojpeg.h>

#include <cstring>
#include <memory>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

// unique_ptr skips the deleter for a null handle, so a failed tjInitDecompress needs no cleanup.
struct DecompressorDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Decompressor = std::unique_ptr<void, DecompressorDeleter>;

Decompressor makeDecompressor(std::string& error)
{
    Decompressor handle(tjInitDecompress());
    if (!handle)
        error = "the JPEG decoder cannot be created";
    return handle;
}

bool header(void* handle, const uint8_t* data, std::size_t size, const char* which, int& width, int& height,
            std::string& error)
{
    int subsampling = 0;
    int colorspace = 0;
    // The size tests come first so that the library is not called for an empty stream, nor with a
    // length cut short by the cast: unsigned long has 32 bits on Windows.
    if (size == 0 || size > 0xFFFFFFFFu ||
        tjDecompressHeader3(handle, data, static_cast<unsigned long>(size), &width, &height, &subsampling, &colorspace) != 0) {
        error = formatText("its %s JPEG stream cannot be read: %s", which, size == 0 ? "empty" : tjGetErrorStr2(handle));
        return false;
    }
    // Signs are tested before the casts, which would turn a negative size into a huge one.
    if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > NodeImage::maxSide || static_cast<uint32_t>(height) > NodeImage::maxSide) {
        error = formatText("its %s JPEG stream has the unusable size %d x %d", which, width, height);
        return false;
    }
    return true;
}

bool sizes(void* handle, const JpegStreams& streams, int& width, int& height, std::string& error)
{
    if (!header(handle, streams.color, streams.colorSize, "colour", width, height, error))
        return false;
    if (!streams.alpha)
        return true;
    // The alpha size is kept apart, so width and height stay those of the colour stream.
    int alphaWidth = 0;
    int alphaHeight = 0;
    if (!header(handle, streams.alpha, streams.alphaSize, "alpha", alphaWidth, alphaHeight, error))
        return false;
    // Alpha is later copied pixel by pixel with no resampling, so the sizes must match exactly.
    if (alphaWidth != width || alphaHeight != height) {
        error = formatText("its alpha JPEG stream is %d x %d, its colour stream %d x %d", alphaWidth, alphaHeight, width,
                           height);
        return false;
    }
    return true;
}

} // namespace

bool splitJpegRecord(const uint8_t* record, std::size_t size, bool withAlpha, JpegStreams& streams, std::string& error)
{
    const std::size_t lengths = withAlpha ? 8 : 4;
    if (size < lengths) {
        error = "its JPEG record is shorter than its lengths";
        return false;
    }
    uint32_t colorSize = 0;
    uint32_t alphaSize = 0;
    std::memcpy(&colorSize, record, 4);
    if (withAlpha)
        std::memcpy(&alphaSize, record + 4, 4);
    // Subtracting from the size avoids a sum that could overflow, and the second test runs only
    // once the first has shown its difference cannot wrap. In a 100-byte record with alpha, a
    // colour stream of 60 bytes leaves at most 32 for alpha. Bytes left over after the streams are
    // accepted.
    if (colorSize > size - lengths || alphaSize > size - lengths - colorSize) {
        error = formatText("its JPEG streams (%u and %u bytes) run past the %zu-byte record", colorSize, alphaSize, size);
        return false;
    }
    streams.color = record + lengths;
    streams.colorSize = colorSize;
    // The pointer, not the length, says whether alpha exists: a zero-length alpha stream keeps a
    // non-null pointer and is later refused as empty.
    streams.alpha = withAlpha ? record + lengths + colorSize : nullptr;
    streams.alphaSize = alphaSize;
    return true;
}

bool readJpegSize(const JpegStreams& streams, uint32_t& width, uint32_t& height, std::string& error)
{
    const Decompressor handle = makeDecompressor(error);
    int w = 0;
    int h = 0;
    if (!handle || !sizes(handle.get(), streams, w, h, error))
        return false;
    // The results are set only on success; after a failure the caller's width and height are
    // unchanged.
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    return true;
}

std::optional<NodeImage> decodeJpeg(const JpegStreams& streams, std::string& error)
{
    const Decompressor handle = makeDecompressor(error);
    int width = 0;
    int height = 0;
    if (!handle || !sizes(handle.get(), streams, width, height, error))
        return std::nullopt;
    std::optional<NodeImage> image = NodeImage::create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), StorageFormat::RGBA8);
    if (!image) {
        error = "no memory for its decoded JPEG image";
        return std::nullopt;
    }
    // Image rows are packed, so the store is one pitch-exact RGBA buffer.
    if (tjDecompress2(handle.get(), streams.color, static_cast<unsigned long>(streams.colorSize), image->row(0), width,
                      static_cast<int>(image->rowBytes()), height, TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0) {
        error = formatText("its colour JPEG stream cannot be decoded: %s", tjGetErrorStr2(handle.get()));
        return std::nullopt;
    }
    // This has to follow the colour decode, which writes an opaque alpha byte into every pixel and
    // would overwrite these values. The gray buffer holds one byte a pixel, so its pitch is the
    // width.
    if (streams.alpha) {
        std::vector<uint8_t> alpha(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        if (tjDecompress2(handle.get(), streams.alpha, static_cast<unsigned long>(streams.alphaSize), alpha.data(), width,
                          width, height, TJPF_GRAY, TJFLAG_ACCURATEDCT) != 0) {
            error = formatText("its alpha JPEG stream cannot be decoded: %s", tjGetErrorStr2(handle.get()));
            return std::nullopt;
        }
        for (uint32_t y = 0; y < static_cast<uint32_t>(height); ++y) {
            uint8_t* row = image->row(y);
            const uint8_t* source = alpha.data() + std::size_t{y} * width;
            for (int x = 0; x < width; ++x)
                row[4 * x + 3] = source[x];
        }
    }
    return image;
}

} // namespace Vornik::QuelmCpu
