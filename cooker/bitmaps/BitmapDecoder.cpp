#include "cooker/bitmaps/BitmapDecoder.h"

#include "cooker/bitmaps/BitmapReadAhead.h"
#include "cooker/bitmaps/JpegEncoder.h"
#include "image/codecs/ImageLimits.h"
#include "image/decoders/DecodeBudget.h"
#include "image/decoders/ImageFileCheck.h"
#include "image/png/PngReader.h"
#include "image/surfaces/RowHalving.h"
#include "image/surfaces/RowResampling.h"
#include "image/surfaces/Surface.h"
#include "image/codecs/SurfaceCodecOptions.h"
#include "control/qlm/resources/ColourConversion.h"
#include "core/threads/PoolTasks.h"
#include "core/memory/HugePages.h"

#include <QDebug>

#include <xxhash.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <new>

namespace Zelk::Cooker::Detail {


namespace {

constexpr int JpegOutputKind = 4;

// Target surface format by depth used: grey, colour.
constexpr Surfaces::SurfaceFormat BitmapTargetFormats[4][2] = {
    {Surfaces::PF_LUM8, Surfaces::PF_RGBA8},
    {Surfaces::PF_LUM16, Surfaces::PF_RGBA16},
    {Surfaces::PF_LUM16F, Surfaces::PF_RGBA16F},
    {Surfaces::PF_LUM32F, Surfaces::PF_RGBA32F},
};
constexpr unsigned BitmapComponentBytes[4] = {1, 2, 2, 4};
constexpr int BitmapDepthCodes[4] = {0, 4, 16, 32};

bool isColourSurface(const Surfaces::Surface& image)
{
    return Surfaces::getChannelCount(image.desc.pixelFormat) >= 3;
}

// Calls rows(first, last) over bands of rows on the program's thread pool: repacking a large
// image is bound by memory and by the first touch of the new pages, which several cores move
// faster than one.
void forRowBands(uint32_t height, size_t rowLength, const std::function<void(uint32_t, uint32_t)>& rows)
{
    constexpr size_t bandBytes = size_t(4) << 20;
    const uint32_t rowsPerBand = uint32_t(std::clamp<size_t>(bandBytes / std::max<size_t>(rowLength, 1), 1, height));
    const uint32_t bands = (height + rowsPerBand - 1) / rowsPerBand;
    Core::PoolTasks tasks([&](unsigned band) {
        const uint32_t first = band * rowsPerBand;
        rows(first, std::min(height, first + rowsPerBand));
    });
    tasks.run(bands);
}

// One row of 8-bit blue-green-red(-alpha) pixels as red-green-blue, with alpha (components
// 4) or without (3). Whole words: the four-channel loop vectorises, and each three-channel
// pixel is stored as a word whose last byte the next pixel overwrites.
void swapRedAndBlue(const unsigned char* source, unsigned char* target, size_t width, unsigned components)
{
    const auto swapped = [](const unsigned char* pixel) {
        uint32_t v;
        std::memcpy(&v, pixel, 4);
        return (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
    };
    if (components == 4) {
        for (size_t x = 0; x < width; ++x) {
            const uint32_t v = swapped(source + 4 * x);
            std::memcpy(target + 4 * x, &v, 4);
        }
        return;
    }
    for (size_t x = 0; x + 1 < width; ++x) {
        const uint32_t v = swapped(source + 4 * x);
        std::memcpy(target + 3 * x, &v, 4);
    }
    if (width > 0) {
        const uint32_t v = swapped(source + 4 * (width - 1));
        std::memcpy(target + 3 * (width - 1), &v, 3);
    }
}

// Whether a second image of `bytes` beside the decoded one keeps the decode within its budget:
// every conversion of a decoded image counts, so that an image within the budget is converted
// within it. Logs the refusal.
bool secondImageFits(const Surfaces::Surface& image, uint64_t bytes)
{
    const uint64_t held = uint64_t(image.desc.stride < 0 ? -image.desc.stride : image.desc.stride) * image.desc.height;
    const std::optional<std::string> refusal =
        Image::Checks::decodeBudgetRefusal(held + bytes, image.desc.width, image.desc.height);
    if (refusal)
        qWarning().noquote()
            << QStringLiteral("The bitmap's conversion is refused: %1").arg(QString::fromStdString(*refusal));
    return !refusal;
}

// Replaces image by its conversion; false when the conversion produced nothing or would take
// the decode past its budget. 8-bit blue-green-red-alpha pixels become red-green-blue-alpha where
// they lie: no second image (of 1 GiB for 16,384 x 16,384).
bool convertBitmapSurface(Surfaces::Surface& image, Surfaces::SurfaceFormat format)
{
    if (image.desc.pixelFormat == Surfaces::PF_BGRA8 && format == Surfaces::PF_RGBA8) {
        const size_t rowLength = size_t(image.desc.width) * 4;
        forRowBands(image.desc.height, rowLength, [&](uint32_t first, uint32_t last) {
            for (uint32_t y = first; y < last; ++y)
                swapRedAndBlue(image.row(y), image.row(y), image.desc.width, 4);
        });
        image.desc.pixelFormat = format;
        return true;
    }
    if (!secondImageFits(image, uint64_t(image.desc.width) * image.desc.height * Surfaces::getBytesPerPixel(format)))
        return false;
    Surfaces::Surface converted;
    image.convert(converted, format, {});
    if (!converted.hasPixels() || converted.desc.pixelFormat != format)
        return false;
    image = std::move(converted);
    return true;
}

bool resizeBitmapSurface(Surfaces::Surface& image, uint32_t width, uint32_t height, bool linear)
{
    if (image.desc.width == width && image.desc.height == height)
        return true;
    if (!secondImageFits(image, uint64_t(width) * height * Surfaces::getBytesPerPixel(image.desc.pixelFormat)))
        return false;
    Surfaces::Surface resized;
    image.rescale(resized, width, height, linear ? Surfaces::RESCALE_BILINEAR : Surfaces::RESCALE_BOX);
    if (!resized.hasPixels() || resized.desc.width != width || resized.desc.height != height)
        return false;
    image = std::move(resized);
    return true;
}

// The depth the node asks for: JPEG keeps 8 bits.
unsigned nodeDepth(const BitmapDecodeRequest& request)
{
    return request.outputKind == JpegOutputKind ? 0 : std::min(request.depth, 3u);
}

// Half floats are never resized directly: a half-float node resizes at the source precision
// first, and converts after.
bool resizesFirst(unsigned depth, int sourcePrecision)
{
    return depth == 2 && sourcePrecision != 2;
}

Surfaces::SurfaceFormat nodeFormat(unsigned depth, const Surfaces::Surface& image)
{
    return BitmapTargetFormats[depth][isColourSurface(image) ? 1 : 0];
}

// The image in the node's format at the depth, and grey for a grey node; every step works
// on each pixel alone, so bands of an image convert as the whole does.
bool convertForNode(Surfaces::Surface& image, bool colourNode, unsigned depth, bool swapWhilePacking)
{
    const Surfaces::SurfaceFormat target = nodeFormat(depth, image);
    if (image.desc.pixelFormat != target && !swapWhilePacking && !convertBitmapSurface(image, target))
        return false;
    if (isColourSurface(image) && !colourNode) {
        Surfaces::Surface grey;
        image.convertChannelCount(grey, 1);
        if (!grey.hasPixels())
            return false;
        image = std::move(grey);
    }
    return true;
}

// Reduces the rows of a file as they come, the way rescale reduces the whole decode: halved
// (RowHalving) by an exact power of two with the bilinear filter, else resized as FreeImage
// resizes (RowResampling).
class RowReduction
{
public:
    // Nothing where rescale would take another road for the format.
    static std::optional<RowReduction> make(const Surfaces::SurfaceDesc& whole, bool aligned, uint32_t width,
                                            uint32_t height, bool linear, unsigned levels, uint32_t bandRows)
    {
        RowReduction reduction;
        if (levels > 0 && linear) {
            reduction.halving_.emplace(whole, aligned, levels);
        } else {
            if (!Surfaces::RowResampling::takes(whole.pixelFormat))
                return std::nullopt;
            reduction.resampling_.emplace(whole, width, height,
                                          linear ? Surfaces::RESCALE_BILINEAR : Surfaces::RESCALE_BOX, bandRows);
        }
        return reduction;
    }
    // The bytes besides the reduced image and the bands.
    static uint64_t heldBytes(const Surfaces::SurfaceDesc& whole, uint32_t width, uint32_t height, bool linear,
                              unsigned levels, uint32_t bandRows)
    {
        if (levels > 0 && linear)
            return 0;
        return Surfaces::RowResampling::windowBytes(whole, width, height,
                                                    linear ? Surfaces::RESCALE_BILINEAR : Surfaces::RESCALE_BOX, bandRows);
    }

    // The next rows; a resize runs its passes on the program's thread pool.
    void add(const Surfaces::Surface& rows)
    {
        if (!halving_) {
            resampling_->add(rows, [](unsigned count, const std::function<void(unsigned)>& job) {
                Core::PoolTasks tasks(job);
                tasks.run(count);
            });
            return;
        }
        for (uint32_t y = 0; y < rows.desc.height; ++y)
            halving_->add(rows.row(y));
    }
    Surfaces::Surface take() { return halving_ ? halving_->take() : resampling_->take(); }

private:
    std::optional<Surfaces::RowHalving> halving_;
    std::optional<Surfaces::RowResampling> resampling_;
};

// A PNG file larger than its node, decoded a band of rows at a time and reduced as it is read
// (RowReduction): the image rescale would make of the whole decode, converted for the node as
// far as the whole decode would be before its resize, without the whole decode. Nothing for
// every other request, and for a file the bands find damaged: the whole read then decides and
// reports.
std::optional<ReadImage> readReducedPng(const BitmapDecodeRequest& request, uint32_t width, uint32_t height)
{
    // The codecs read a file as its format hint says: a PNG file by any other name is left to them.
    if (request.canvasSize.isValid() || (request.colourEngine && !request.colourSpace.empty()) ||
        request.formatHint.toLower() != "png")
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(request.data);
    const size_t size = size_t(request.size);
    if (size < 8 || std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) != 0 ||
        Image::Checks::checkImageFile(Image::Checks::ImageFileKind::Png, bytes, size, size))
        return std::nullopt;
    const std::unique_ptr<Image::Codec::PngSurfaceRows> rows = Image::Codec::PngSurfaceRows::open(bytes, size);
    if (!rows)
        return std::nullopt;
    const Surfaces::SurfaceDesc file = rows->desc();
    if ((file.width <= width && file.height <= height) || !Image::plausibleImageSize(file.width, file.height))
        return std::nullopt;
    unsigned levels = 0;
    while (levels < 30 && (uint64_t(width) << (levels + 1)) <= file.width)
        ++levels;
    if (file.width != uint64_t(width) << levels || file.height != uint64_t(height) << levels)
        levels = 0;

    const unsigned depth = nodeDepth(request);
    const bool convertBands = !resizesFirst(depth, precisionClassOf(file.pixelFormat));
    // Bands of about 1 MiB of rows.
    const uint32_t bandRows =
        uint32_t(std::clamp<uint64_t>((uint64_t(1) << 20) / uint64_t(file.stride), 1, file.height));
    Surfaces::SurfaceDesc bandDesc = file;
    bandDesc.height = bandRows;
    Surfaces::Surface band(bandDesc, 64);
    std::optional<RowReduction> reduction;
    for (uint32_t first = 0; first < file.height; first += bandRows) {
        const uint32_t count = std::min(bandRows, file.height - first);
        if (!rows->read(band, count))
            return std::nullopt;
        Surfaces::Surface converted = band.subSurface(0, 0, int(file.width), int(count));
        if (convertBands && !convertForNode(converted, request.colour, depth, false))
            return std::nullopt;
        if (!reduction) {
            // The whole image rescale would read: its rows as this band's, its pixels on a
            // mapped or 64-byte aligned block as the band's.
            Surfaces::SurfaceDesc whole = converted.desc;
            whole.height = file.height;
            const uint64_t reduced = uint64_t(width) * height * Surfaces::getBytesPerPixel(whole.pixelFormat) +
                                     RowReduction::heldBytes(whole, width, height, request.linearFilter, levels, bandRows);
            if (Image::Checks::decodeBudgetRefusal(reduced + 2 * bandDesc.stride * bandRows, width, height))
                return std::nullopt;
            reduction = RowReduction::make(whole, reinterpret_cast<uintptr_t>(converted.pixels) % 16 == 0, width,
                                           height, request.linearFilter, levels, bandRows);
            if (!reduction)
                return std::nullopt;
        }
        reduction->add(converted);
    }
    if (!rows->finish())
        return std::nullopt;
    Surfaces::Surface reduced = reduction->take();
    reduced.desc.alphaFormat = rows->desc().alphaFormat;
    ReadImage image;
    image.surface = Surfaces::makeSharedSurface(std::move(reduced));
    return image;
}

// The image placed on a cleared canvas, clipped to both.
bool placeOnCanvas(Surfaces::Surface& image, const BitmapDecodeRequest& request)
{
    const QSize size = request.canvasSize;
    if (!Image::plausibleImageSize(uint64_t(size.width()), uint64_t(size.height())))
        return false;
    Surfaces::SurfaceDesc desc(uint32_t(size.width()), uint32_t(size.height()), image.desc.pixelFormat);
    desc.stride = Surfaces::getSignedRowSize(desc.width, desc.pixelFormat, true);
    desc.alphaFormat = image.desc.alphaFormat;
    desc.colorSpace = image.desc.colorSpace;
    Surfaces::Surface canvas(desc, 64);
    const float background = request.clearToBlack ? 0.0f : 1.0f;
    canvas.fill(background, background, background, 0.0f);
    image.copyClippedInto(canvas, request.canvasOffset.x(), request.canvasOffset.y());
    image = std::move(canvas);
    return true;
}

// The rows of a one-channel 8-bit image top to bottom with a positive stride.
bool encodeGreyJpeg(std::vector<char>& out, const Surfaces::Surface& image, uint8_t quality)
{
    JpegEncodeSettings settings{1, uint16_t(image.desc.width), uint16_t(image.desc.height), 0, quality};
    if (image.desc.stride > 0) {
        settings.stride = uint64_t(image.desc.stride);
        return settings.encode(out, image.row(0));
    }
    settings.stride = image.desc.width;
    std::vector<unsigned char> packed(size_t(image.desc.width) * image.desc.height);
    for (uint32_t y = 0; y < image.desc.height; ++y)
        std::memcpy(packed.data() + size_t(y) * image.desc.width, image.row(y), image.desc.width);
    return settings.encode(out, packed.data());
}

bool encodeBitmapJpeg(DecodedBitmap& result, const Surfaces::Surface& image, bool colour, bool alpha, float requestQuality)
{
    // !(q > 0) also catches a NaN quality.
    const uint8_t quality = !(requestQuality > 0.0f) ? 75 : uint8_t(std::min(requestQuality, 1.0f) * 100.0f + 0.5f);
    const uint32_t width = image.desc.width;
    const uint32_t height = image.desc.height;
    if (colour) {
        // Packed RGB rows, each rounded up to a multiple of 8 bytes.
        const size_t rowLength = (size_t(width) * 3 + 7) & ~size_t(7);
        std::vector<unsigned char> rgb(rowLength * height);
        for (uint32_t y = 0; y < height; ++y) {
            const unsigned char* source = image.row(y);
            unsigned char* target = rgb.data() + rowLength * y;
            for (uint32_t x = 0; x < width; ++x)
                std::memcpy(target + 3 * x, source + 4 * x, 3);
        }
        const JpegEncodeSettings settings{0, uint16_t(width), uint16_t(height), rowLength, quality};
        if (!settings.encode(result.pixels, rgb.data()))
            return false;
    } else if (!encodeGreyJpeg(result.pixels, image, quality)) {
        return false;
    }
    if (alpha) {
        Surfaces::Surface plane;
        image.extractChannel(plane, 3);
        if (!plane.hasPixels() || !encodeGreyJpeg(result.alpha, plane, quality))
            return false;
    }
    result.format = alpha ? 9 : 8;
    return true;
}

// The surface formats of packed raw pixels by depth used: grey, RGB, RGBA.
constexpr Surfaces::SurfaceFormat PackedFormats[4][3] = {
    {Surfaces::PF_LUM8, Surfaces::PF_RGB8, Surfaces::PF_RGBA8},
    {Surfaces::PF_LUM16, Surfaces::PF_RGB16, Surfaces::PF_RGBA16},
    {Surfaces::PF_LUM16F, Surfaces::PF_RGB16F, Surfaces::PF_RGBA16F},
    {Surfaces::PF_LUM32F, Surfaces::PF_RGB32F, Surfaces::PF_RGBA32F},
};

// The image's pixels as packed rows of `components` channels at the depth: the decoded image
// itself when its rows already are, else repacked into a surface of their own (allocated
// without a zero pass, since every byte is written), 8-bit blue-green-red rows swapped to
// red-green-blue on the way.
bool copyRawBitmap(DecodedBitmap& result, Surfaces::Surface& image, unsigned components, uint32_t depth)
{
    const uint32_t width = image.desc.width, height = image.desc.height;
    const size_t pixelBytes = size_t(components) * BitmapComponentBytes[depth];
    const size_t rowLength = pixelBytes * width;
    const unsigned sourceComponents = Surfaces::getChannelCount(image.desc.pixelFormat);
    const bool swapped = image.desc.pixelFormat == Surfaces::PF_BGRA8;
    if (!swapped && components == sourceComponents && image.desc.stride == int64_t(rowLength)) {
        result.packed = Surfaces::makeSharedSurface(std::move(image));
        return true;
    }
    if (!secondImageFits(image, uint64_t(rowLength) * height))
        return false;
    Surfaces::SurfaceDesc desc(width, height, PackedFormats[depth][components == 1 ? 0 : components == 3 ? 1 : 2]);
    desc.stride = int64_t(rowLength);
    Surfaces::Surface packed(desc, 64);
    Core::adviseHugePages(packed.pixels, rowLength * height);
    const size_t sourcePixelBytes = Surfaces::getBytesPerPixel(image.desc.pixelFormat);
    forRowBands(height, rowLength, [&](uint32_t first, uint32_t last) {
        for (uint32_t y = first; y < last; ++y) {
            const unsigned char* source = image.row(y);
            unsigned char* target = packed.row(y);
            if (swapped) {
                swapRedAndBlue(source, target, width, components);
            } else if (components == sourceComponents) {
                std::memcpy(target, source, rowLength);
            } else {
                for (size_t x = 0; x < width; ++x)
                    std::memcpy(target + pixelBytes * x, source + sourcePixelBytes * x, pixelBytes);
            }
        }
    });
    result.packed = Surfaces::makeSharedSurface(std::move(packed));
    return true;
}

bool decodeBitmapInto(DecodedBitmap& result, const BitmapDecodeRequest& request, bool& compressionFailed,
                      BitmapReadAhead* readAhead)
{
    if (!request.data || request.size <= 0 || request.size > INT_MAX)
        return false;
    for (const int log2 : request.outputSize)
        if (log2 < 0 || log2 > 30)
            return false;
    const uint32_t width = uint32_t(1) << request.outputSize[0];
    const uint32_t height = uint32_t(1) << request.outputSize[1];
    if (!Image::plausibleImageSize(width, height) || width > 0xFFFF || height > 0xFFFF)
        return false;

    std::optional<ReadImage> read = readAhead ? readAhead->take(request.sourceHash, request.size) : std::nullopt;
    if (!read)
        read = readReducedPng(request, width, height);
    if (!read)
        read = readImage(request.data, request.size, request.formatHint);
    if (!read)
        return false;
    Image::Codec::SurfaceCodecOptions options = std::move(read->options);
    Surfaces::Surface image = std::move(*read->surface);
    read.reset();
    if (!Image::plausibleImageSize(image.desc.width, image.desc.height))
        return false;
    if (request.canvasSize.isValid() && !placeOnCanvas(image, request))
        return false;
    // Into the engine's working space, as image resolution does; without an engine (this
    // program registers none) or a colour space the pixels stay as decoded.
    if (request.colourEngine && !request.colourSpace.empty()) {
        auto shared = Surfaces::makeSharedSurface(std::move(image));
        QLMDataControl::convertImageToWorkingSpace(*request.colourEngine, shared, request.colourSpace,
                                                   request.premultiplied, options);
        if (!shared || !shared->hasPixels())
            return false;
        image = std::move(*shared);
    }

    // The depth the node asks for (JPEG keeps 8 bits): the engine takes the pixels as the
    // node's own, so a 16-bit or float node gets 16-bit or float pixels even of an 8-bit file.
    const int precision = precisionClassOf(image.desc.pixelFormat);
    result.depth = nodeDepth(request);
    const bool linear = request.linearFilter;
    if (resizesFirst(result.depth, precision) && !resizeBitmapSurface(image, width, height, linear))
        return false;
    // Raw opaque colour pixels at their size in blue-green-red order are swapped while they are
    // packed without their alpha: swapping them first would be a pass more. Pixels that keep
    // their alpha are swapped where they lie and handed over.
    const bool swapWhilePacking = image.desc.pixelFormat == Surfaces::PF_BGRA8 &&
                                  nodeFormat(result.depth, image) == Surfaces::PF_RGBA8 &&
                                  request.outputKind != JpegOutputKind && request.colour &&
                                  image.desc.alphaFormat == Surfaces::AF_OPAQUE && image.desc.width == width &&
                                  image.desc.height == height;
    if (!convertForNode(image, request.colour, result.depth, swapWhilePacking))
        return false;
    const bool colour = request.colour && isColourSurface(image);
    const bool alpha = colour && image.desc.alphaFormat != Surfaces::AF_OPAQUE;
    if (!resizeBitmapSurface(image, width, height, linear))
        return false;

    if (request.outputKind == JpegOutputKind) {
        compressionFailed = !encodeBitmapJpeg(result, image, colour, alpha, request.quality);
        return !compressionFailed;
    }
    const unsigned components = colour ? (alpha ? 4 : 3) : 1;
    result.format = (components == 1 ? 1 : components == 3 ? 2 : 3) | BitmapDepthCodes[result.depth];
    return copyRawBitmap(result, image, components, result.depth);
}

} // namespace

void BitmapDecodeRequest::setSource(const char* bytes, int64_t length)
{
    data = bytes;
    size = length;
    const XXH128_hash_t hash = XXH3_128bits(bytes, length > 0 ? size_t(length) : 0);
    sourceHash[0] = hash.low64;
    sourceHash[1] = hash.high64;
}

bool BitmapDecodeRequest::operator==(const BitmapDecodeRequest& other) const
{
    return size == other.size && sourceHash[0] == other.sourceHash[0] && sourceHash[1] == other.sourceHash[1] &&
           outputSize[0] == other.outputSize[0] &&
           outputSize[1] == other.outputSize[1] && colour == other.colour && linearFilter == other.linearFilter &&
           outputKind == other.outputKind && quality == other.quality && depth == other.depth &&
           canvasSize == other.canvasSize && canvasOffset == other.canvasOffset &&
           clearToBlack == other.clearToBlack && colourEngine == other.colourEngine &&
           colourSpace == other.colourSpace && premultiplied == other.premultiplied;
}

const char* DecodedBitmap::pixelData() const
{
    return packed ? reinterpret_cast<const char*>(packed->pixels) : pixels.data();
}

uint64_t DecodedBitmap::pixelSize() const
{
    return packed ? uint64_t(packed->desc.stride) * packed->desc.height : pixels.size();
}

int precisionClassOf(uint32_t surfaceFormat)
{
    return Surfaces::getPrecisionClass(static_cast<Surfaces::SurfaceFormat>(surfaceFormat));
}

bool decodeBitmap(DecodedBitmap& out, const BitmapDecodeRequest& request, bool* compressionFailed,
                  BitmapReadAhead* readAhead)
{
    DecodedBitmap result;
    bool failedCompression = false;
    try {
        const bool decoded = decodeBitmapInto(result, request, failedCompression, readAhead);
        if (compressionFailed)
            *compressionFailed = failedCompression;
        if (!decoded)
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    out = std::move(result);
    return true;
}

} // namespace Zelk::Cooker::Detail
