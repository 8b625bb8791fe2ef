#include "platform/quelm_engine/src/kernels/fxmaps/FxMapRaster.h"

#include "platform/quelm_engine/src/image/ImageSampler.h"
#include "platform/quelm_engine/src/image/PixelMemory.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapImageRowsImpl.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapLanes.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapPatterns.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapRowSteps.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapShapeRows.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace Vornik::QuelmCpu {

namespace {

// Tiles of the output: bands of rows drawn in parallel, split into columns so that the
// instances of one tile work on a block that stays in the cache.
constexpr uint32_t tileWidth = 128;
constexpr uint32_t bandHeight = 16;
// Wrapped copies per axis of one pattern; a pattern wider than this many periods is drawn
// this many times.
constexpr int32_t maxWrapCopies = 256;
// Instances placed in tiles, summed over the tiles; beyond this the drawing is refused.
constexpr uint64_t maxTileEntries = uint64_t(1) << 25;
// Half sizes below this draw nothing (their local coordinates would not be finite).
constexpr float minHalfSize = 1e-12f;
constexpr double twoPi = 6.283185307179586476925;


// Inclusive pixel range of the centres that lie in [lo, hi] (UV) along an axis of n pixels,
// widened by one pixel: the exact test is the local-square test of the drawing.
std::pair<int64_t, int64_t> pixelSpan(double lo, double hi, uint32_t n)
{
    const double first = std::ceil(lo * n - 0.5) - 1.0;
    const double last = std::floor(hi * n - 0.5) + 1.0;
    const double limit = double(n);
    return {int64_t(std::clamp(first, -1.0, limit)), int64_t(std::clamp(last, -1.0, limit))};
}

// Pixels whose centre lies in [lo, hi) along an axis: [first, end). An edge that is not a
// number reads as the image's edge.
std::pair<uint32_t, uint32_t> regionSpan(float lo, float hi, uint32_t n)
{
    const double l = std::isnan(lo) ? 0.0 : double(lo), h = std::isnan(hi) ? 1.0 : double(hi);
    const double first = std::clamp(std::ceil(l * n - 0.5), 0.0, double(n));
    const double end = std::clamp(std::ceil(h * n - 0.5), 0.0, double(n));
    return {uint32_t(first), uint32_t(std::max(first, end))};
}

// The geometry of one instance as the drawing uses it.
struct Placement {
    float cosR, sinR;
    float invHalfX, invHalfY;
    float extentX, extentY; // half extent of the rotated square in UV
    float pixel;            // one pixel in local units (anti-aliasing width)
    float centreX, centreY; // the centre, brought into [0, 1) on wrapped axes
};

bool place(const FxPatternInstance& instance, uint32_t width, uint32_t height, bool wrapX, bool wrapY, Placement& p)
{
    if (!(std::fabs(instance.halfX) >= minHalfSize && std::fabs(instance.halfY) >= minHalfSize) ||
        !std::isfinite(instance.halfX) || !std::isfinite(instance.halfY) || !std::isfinite(instance.centreX) ||
        !std::isfinite(instance.centreY) || !std::isfinite(instance.rotation))
        return false;
    const double angle = twoPi * (double(instance.rotation) - std::floor(double(instance.rotation)));
    p.cosR = float(std::cos(angle));
    p.sinR = float(std::sin(angle));
    p.invHalfX = 1.0f / instance.halfX;
    p.invHalfY = 1.0f / instance.halfY;
    const float hx = std::fabs(instance.halfX), hy = std::fabs(instance.halfY);
    p.extentX = hx * std::fabs(p.cosR) + hy * std::fabs(p.sinR);
    p.extentY = hx * std::fabs(p.sinR) + hy * std::fabs(p.cosR);
    p.pixel = std::max(1.0f / (float(width) * hx), 1.0f / (float(height) * hy));
    p.centreX = wrapX ? instance.centreX - std::floor(instance.centreX) : instance.centreX;
    p.centreY = wrapY ? instance.centreY - std::floor(instance.centreY) : instance.centreY;
    return true;
}

// The pixels one copy of an instance may cover inside a tile.
struct Span {
    uint32_t x0, x1, y0, y1; // [x0, x1) x [y0, y1)
};

struct Canvas {
    float* values;     // the band's rows, channels per texel
    uint32_t width;
    uint32_t height;
    uint32_t bandTop;
    uint32_t channels;
};

// The texels of an image pattern as the row loops read them.
struct TexelSource {
    const uint8_t* bytes;
    size_t rowBytes;
    float width, height;
    int32_t lastX, lastY;

    explicit TexelSource(const NodeImage& image)
        : bytes(image.row(0)), rowBytes(image.rowStride()), width(float(image.width())),
          height(float(image.height())), lastX(int32_t(image.width()) - 1), lastY(int32_t(image.height()) - 1)
    {
    }

    // Texel (x, y) stored as F, as colour (gray v reads as (v, v, v, 1)).
    template <StorageFormat F>
    Lanes4 texel(int32_t x, int32_t y) const
    {
        const uint8_t* row = bytes + size_t(y) * rowBytes;
        if constexpr (F == StorageFormat::RGBA8) {
            // The four bytes widened to integer lanes: float(byte) / 255 per lane.
            int32_t packed;
            std::memcpy(&packed, row + size_t(x) * 4, 4);
            const __m128i zero = _mm_setzero_si128();
            const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero), zero);
            return _mm_cvtepi32_ps(wide) / 255.0f;
        } else if constexpr (F == StorageFormat::RGBAF32) {
            Lanes4 t;
            std::memcpy(&t, row + size_t(x) * 16, 16);
            return t;
        } else if constexpr (F == StorageFormat::Gray16) {
            uint16_t v;
            std::memcpy(&v, row + size_t(x) * 2, 2);
            const float g = float(v) / 65535.0f;
            return Lanes4{g, g, g, 1.0f};
        } else {
            float g;
            std::memcpy(&g, row + size_t(x) * 4, 4);
            return Lanes4{g, g, g, 1.0f};
        }
    }
};

// Where four consecutive pixels of a row read the image: texel addresses and bilinear weights
// in lanes, as the block drawers find them.
using SampleLanes = FxImageRowsOf::Samples<Lanes4>;

// Pixel j of the lanes: its texel, or the bilinear mix of its four, as the engine's sampler
// reads the image: nearest texel (floor(q w), floor(r h)), or bilinear between the texel
// centres around (q w - 0.5, r h - 0.5), clamped to the edges.
template <StorageFormat F, bool Nearest>
[[gnu::always_inline]] inline Lanes4 sampleLane(const TexelSource& source, const SampleLanes& lanes, uint32_t j)
{
    if constexpr (Nearest)
        return source.texel<F>(lanes.x0[j], lanes.y0[j]);
    const float wx = lanes.wx[j], wy = lanes.wy[j];
    const Lanes4 top = source.texel<F>(lanes.x0[j], lanes.y0[j]) * (1.0f - wx) + source.texel<F>(lanes.x1[j], lanes.y0[j]) * wx;
    const Lanes4 bottom =
        source.texel<F>(lanes.x0[j], lanes.y1[j]) * (1.0f - wx) + source.texel<F>(lanes.x1[j], lanes.y1[j]) * wx;
    return top * (1.0f - wy) + bottom * wy;
}

template <uint32_t C, FxBlend B, StorageFormat F, bool Nearest>
void drawImageOf(const FxPatternInstance& instance, const NodeImage& image, const FxLocalMap& map, const Span& span,
                 Canvas& canvas)
{
    if constexpr (C == 4 && F == StorageFormat::RGBAF32) {
        // Float images (widened ones included) on colour canvases: the block drawers of the
        // processor's instruction set.
        FxImageBlock block;
        block.map = map;
        block.x0 = span.x0;
        block.x1 = span.x1;
        block.y0 = span.y0;
        block.y1 = span.y1;
        block.texels = reinterpret_cast<const float*>(image.row(0));
        block.texelRowFloats = image.rowStride() / sizeof(float);
        block.width = float(image.width());
        block.height = float(image.height());
        block.lastX = int32_t(image.width()) - 1;
        block.lastY = int32_t(image.height()) - 1;
        block.premultiplied = instance.imagePremultiplied;
        block.colour = instance.colour.data();
        block.rowFloats = size_t(canvas.width) * 4;
        block.out = canvas.values + (size_t(span.y0 - canvas.bandTop) * canvas.width + span.x0) * 4;
        fxImageBlockDrawers(hostSimdLevel(SimdLevel::Avx512)).at[uint32_t(B)][Nearest](block);
        return;
    }
    const TexelSource source(image);
    const bool premultiplied = instance.imagePremultiplied;
    Lanes4 colour;
    std::memcpy(&colour, instance.colour.data(), sizeof colour);
    const LaneInts4 colourLanes{-1, -1, -1, 0};
    for (uint32_t y = span.y0; y < span.y1; ++y) {
        float u0, v0;
        map.rowStart(y, span.x0, u0, v0);
        uint32_t first, end;
        FxRowSteps::insideSteps<Lanes4>(map, u0, v0, span.x1 - span.x0, first, end);
        float* out = canvas.values + (size_t(y - canvas.bandTop) * canvas.width + span.x0) * C;
        SampleLanes lanes;
        for (uint32_t k = first; k < end; ++k) {
            const uint32_t j = (k - first) % 4;
            if (j == 0) {
                // Step indices are exact floats, so each lane's u and v are the scalar ones.
                const Lanes4 i = float(k) + Lanes4{0.0f, 1.0f, 2.0f, 3.0f};
                const Lanes4 u = u0 + i * map.ux;
                const Lanes4 v = v0 + i * map.vx;
                lanes.set<Nearest>(source, 0.5f * (u + 1.0f), 0.5f * (v + 1.0f));
            }
            Lanes4 t = sampleLane<F, Nearest>(source, lanes, j);
            if (premultiplied) {
                const Lanes4 alpha = Lanes::splat<Lanes4>(t[3]);
                const Lanes4 straight = alpha > 0.0f ? t / alpha : Lanes4{};
                t = colourLanes ? straight : t;
            }
            // Alpha Blend: over the coverage of the texel's alpha (times the colour's).
            if constexpr (C == 1) {
                const float value = grayOfColor(Texel{t[0], t[1], t[2], t[3]}) * colour[0];
                const float coverage = t[3];
                out[k] = fxBlended<B>(out[k], B == FxBlend::Alpha ? value * coverage : value, coverage);
            } else {
                Lanes4 o;
                std::memcpy(&o, out + size_t(k) * 4, sizeof o);
                Lanes4 value = t * colour;
                const Lanes4 coverage = Lanes::splat<Lanes4>(value[3]);
                if constexpr (B == FxBlend::Alpha)
                    value = colourLanes ? value * coverage : value;
                o = fxBlended<B>(o, value, coverage);
                std::memcpy(out + size_t(k) * 4, &o, sizeof o);
            }
        }
    }
}

template <uint32_t C, FxBlend B, StorageFormat F>
void drawImageOf(const FxPatternInstance& instance, const NodeImage& image, const FxLocalMap& map, const Span& span,
                 Canvas& canvas)
{
    if (instance.imageFiltering == FxImageFiltering::Nearest)
        drawImageOf<C, B, F, true>(instance, image, map, span, canvas);
    else
        drawImageOf<C, B, F, false>(instance, image, map, span, canvas);
}

template <uint32_t C, FxBlend B>
void drawImage(const FxPatternInstance& instance, const FxPatternImage& source, const NodeImage* widened,
               const FxLocalMap& map, const Span& span, Canvas& canvas)
{
    const NodeImage* image = source.image;
    if (instance.imageFiltering == FxImageFiltering::BilinearMipmaps && source.mips) {
        // Texels of the image per output pixel along each axis; the nearest level of that.
        const double perX = double(image->width()) / (2.0 * std::fabs(instance.halfX) * canvas.width);
        const double perY = double(image->height()) / (2.0 * std::fabs(instance.halfY) * canvas.height);
        const double level = std::max(0.0, std::log2(std::max(perX, perY)));
        image = &source.mips->nearestLevel(float(level));
    }
    if (image == source.image && widened)
        image = widened;
    switch (image->format()) {
    case StorageFormat::RGBA8: return drawImageOf<C, B, StorageFormat::RGBA8>(instance, *image, map, span, canvas);
    case StorageFormat::RGBAF32: return drawImageOf<C, B, StorageFormat::RGBAF32>(instance, *image, map, span, canvas);
    case StorageFormat::Gray16: return drawImageOf<C, B, StorageFormat::Gray16>(instance, *image, map, span, canvas);
    case StorageFormat::GrayF32: return drawImageOf<C, B, StorageFormat::GrayF32>(instance, *image, map, span, canvas);
    }
}

// One copy of an instance, as binning finds it: its local map, the pixels it may cover
// ([x0, x1] x [y0, y1], inclusive, possibly one outside the image) and the tiles it meets.
struct PatternCopy {
    uint32_t instance;
    FxLocalMap map;
    float invPixel; // 1 / one pixel in local units
    int64_t x0, x1, y0, y1;
    uint32_t band0, band1, column0, column1;
};

// Instances a binning task takes from the list at a time.
constexpr size_t instancesPerChunk = 1024;

// Finds the copies of instances: those of each wrapped shift whose pixels meet the render
// region, with the tiles they meet.
struct Binning {
    uint32_t width, height, columns;
    bool wrapX, wrapY;
    uint32_t regionX0, regionX1, regionY0, regionY1;

    // Appends the copies of instance k to copies and the tiles they meet to entries.
    void addCopies(const FxPatternInstance& instance, uint32_t k, std::vector<PatternCopy>& copies,
                   uint64_t& entries) const
    {
        Placement p;
        if (!place(instance, width, height, wrapX, wrapY, p))
            return;
        auto shifts = [](bool wrap, float centre, float extent) {
            if (!wrap)
                return std::pair<int32_t, int32_t>{0, 0};
            // Copies k whose span (centre + k - extent, centre + k + extent) meets [0, 1).
            extent = std::min(extent, float(maxWrapCopies));
            const double first = std::floor(-double(centre) - extent) + 1.0;
            const double last = std::ceil(1.0 - double(centre) + extent) - 1.0;
            return std::pair<int32_t, int32_t>{int32_t(first), int32_t(std::min(last, first + maxWrapCopies - 1))};
        };
        const auto [sx0, sx1] = shifts(wrapX, p.centreX, p.extentX);
        const auto [sy0, sy1] = shifts(wrapY, p.centreY, p.extentY);
        const float invWidth = 1.0f / float(width), invHeight = 1.0f / float(height);
        // The pixels of the copy centred at c inside the region [lo, end) of an axis of n.
        const auto inRegion = [](double c, float extent, uint32_t n, uint32_t lo, uint32_t end) {
            const auto [first, last] = pixelSpan(c - extent, c + extent, n);
            return std::pair<int64_t, int64_t>{std::max<int64_t>(first, lo), std::min<int64_t>(last, int64_t(end) - 1)};
        };
        for (int32_t sy = sy0; sy <= sy1; ++sy) {
            const auto [py0, py1] = inRegion(double(p.centreY) + sy, p.extentY, height, regionY0, regionY1);
            if (py0 > py1)
                continue;
            for (int32_t sx = sx0; sx <= sx1; ++sx) {
                const auto [px0, px1] = inRegion(double(p.centreX) + sx, p.extentX, width, regionX0, regionX1);
                if (px0 > px1)
                    continue;
                entries += uint64_t(py1 / bandHeight - py0 / bandHeight + 1)
                           * uint64_t(px1 / tileWidth - px0 / tileWidth + 1);
                if (entries > maxTileEntries)
                    return;
                PatternCopy copy;
                copy.instance = k;
                FxLocalMap& map = copy.map;
                map.cosR = p.cosR;
                map.sinR = p.sinR;
                map.invHalfX = p.invHalfX;
                map.invHalfY = p.invHalfY;
                map.invWidth = invWidth;
                map.invHeight = invHeight;
                map.cx = p.centreX + float(sx);
                map.cy = p.centreY + float(sy);
                map.ux = p.cosR * invWidth * p.invHalfX;
                map.vx = -p.sinR * invWidth * p.invHalfY;
                map.invUx = 1.0f / map.ux;
                map.invVx = 1.0f / map.vx;
                copy.invPixel = 1.0f / p.pixel;
                // The copy's pixels from its centre as a float (the tiles above come from the
                // centre in double precision).
                std::tie(copy.x0, copy.x1) = pixelSpan(double(map.cx) - p.extentX, double(map.cx) + p.extentX, width);
                std::tie(copy.y0, copy.y1) = pixelSpan(double(map.cy) - p.extentY, double(map.cy) + p.extentY, height);
                copy.band0 = uint32_t(py0 / bandHeight);
                copy.band1 = uint32_t(py1 / bandHeight);
                copy.column0 = uint32_t(px0 / tileWidth);
                copy.column1 = uint32_t(px1 / tileWidth);
                copies.push_back(copy);
            }
        }
    }
};

template <uint32_t C>
void drawInstance(const FxPatternInstance& instance, const PatternCopy& copy, const FxMapRasterSettings& settings,
                  const std::vector<std::optional<NodeImage>>& widened, const FxShapeRowDrawers& rows, const Span& span,
                  Canvas& canvas)
{
    if (instance.image) {
        if (instance.shapeOrImage >= settings.images.size() || !settings.images[instance.shapeOrImage].image)
            return;
        const FxPatternImage& source = settings.images[instance.shapeOrImage];
        const std::optional<NodeImage>& wide = widened[instance.shapeOrImage];
        const NodeImage* widenedImage = wide ? &*wide : nullptr;
        switch (instance.blend) {
        case FxBlend::AddSub:
            return drawImage<C, FxBlend::AddSub>(instance, source, widenedImage, copy.map, span, canvas);
        case FxBlend::Max: return drawImage<C, FxBlend::Max>(instance, source, widenedImage, copy.map, span, canvas);
        case FxBlend::Alpha:
            return drawImage<C, FxBlend::Alpha>(instance, source, widenedImage, copy.map, span, canvas);
        }
        return;
    }
    const uint32_t shape = instance.shapeOrImage < fxMapShapeCount ? instance.shapeOrImage : 0;
    FxShapeBlock block;
    block.map = copy.map;
    block.x0 = span.x0;
    block.x1 = span.x1;
    block.y0 = span.y0;
    block.y1 = span.y1;
    block.variation = instance.variation;
    block.invPixel = copy.invPixel;
    block.colour = instance.colour.data();
    block.rowFloats = size_t(canvas.width) * C;
    block.out = canvas.values + (size_t(span.y0 - canvas.bandTop) * canvas.width + span.x0) * C;
    rows.at[C == 4][uint32_t(instance.blend)][shape](block);
}

// Pattern images of 8- and 16-bit codes as RGBA floats, texel for texel the values the
// row loops would compute from the codes (gray v as (v, v, v, 1)): four conversions and
// divisions per bilinear sample otherwise. Only images no larger than the output are
// widened, so the conversion never costs more than one pass over the output.
std::vector<std::optional<NodeImage>> widenPatternImages(const FxMapRasterSettings& settings, const NodeImage& output)
{
    std::vector<std::optional<NodeImage>> widened(settings.images.size());
    const uint64_t outputTexels = uint64_t(output.width()) * output.height();
    for (std::size_t i = 0; i < settings.images.size(); ++i) {
        const NodeImage* image = settings.images[i].image;
        if (!image || (image->format() != StorageFormat::RGBA8 && image->format() != StorageFormat::Gray16) ||
            uint64_t(image->width()) * image->height() > outputTexels)
            continue;
        std::optional<NodeImage> wide = NodeImage::create(image->width(), image->height(), StorageFormat::RGBAF32);
        if (!wide)
            continue; // the codes are read as they are
        const TexelSource source(*image);
        parallelRows(image->height(), [&](uint32_t first, uint32_t last) {
            for (uint32_t y = first; y < last; ++y) {
                auto* row = reinterpret_cast<float*>(wide->row(y));
                for (uint32_t x = 0; x < image->width(); ++x) {
                    const Lanes4 t = image->format() == StorageFormat::RGBA8
                                         ? source.texel<StorageFormat::RGBA8>(int32_t(x), int32_t(y))
                                         : source.texel<StorageFormat::Gray16>(int32_t(x), int32_t(y));
                    std::memcpy(row + size_t(x) * 4, &t, sizeof t);
                }
            }
        });
        widened[i] = std::move(wide);
    }
    return widened;
}

void fillBackground(const FxMapRasterSettings& settings, uint32_t y, Canvas& canvas, float* row)
{
    const uint32_t width = canvas.width;
    const NodeImage* background = settings.background;
    if (background && background->width() == width && background->height() == canvas.height) {
        if (canvas.channels == 4)
            loadColorRow(*background, y, row);
        else
            loadGrayRow(*background, y, row);
        return;
    }
    if (background) {
        const SampleAddressing addressing = SampleAddressing::fromTilingMode(settings.tiling);
        const double v = (double(y) + 0.5) / canvas.height;
        for (uint32_t x = 0; x < width; ++x) {
            const Texel t = sampleImage(*background, (double(x) + 0.5) / width, v, SampleFilter::Bilinear, addressing);
            if (canvas.channels == 4)
                std::copy(t.begin(), t.end(), row + size_t(x) * 4);
            else
                row[x] = grayOfColor(t);
        }
        return;
    }
    if (canvas.channels == 1) {
        std::fill(row, row + width, settings.backgroundColour[0]);
        return;
    }
    Lanes4 colour;
    std::memcpy(&colour, settings.backgroundColour.data(), sizeof colour);
    for (uint32_t x = 0; x < width; ++x)
        std::memcpy(row + size_t(x) * 4, &colour, sizeof colour);
}

} // namespace

EngineError rasteriseFxMap(const std::vector<FxPatternInstance>& instances, const FxMapRasterSettings& settings,
                           NodeImage& output)
{
    const uint32_t width = output.width();
    const uint32_t height = output.height();
    const uint32_t channels = output.channels();
    const uint32_t columns = (width + tileWidth - 1) / tileWidth;
    const uint32_t bands = (height + bandHeight - 1) / bandHeight;
    const bool wrapX = (settings.tiling & 1u) != 0;
    const bool wrapY = (settings.tiling & 2u) != 0;
    // Plain names, not structured bindings: the lambdas below capture them (clang 14 cannot
    // capture a binding).
    const std::pair<uint32_t, uint32_t> regionX = regionSpan(settings.renderRegion[0], settings.renderRegion[1], width);
    const std::pair<uint32_t, uint32_t> regionY = regionSpan(settings.renderRegion[2], settings.renderRegion[3], height);
    const uint32_t regionX0 = regionX.first, regionX1 = regionX.second;
    const uint32_t regionY0 = regionY.first, regionY1 = regionY.second;

    // Binning: the copies of every instance that meet the render region, found in parallel
    // by chunks of the list, then sorted into the tiles they meet by counting, in list order,
    // so that every tile's list keeps the order of the instances.
    const Binning binning{width, height, columns, wrapX, wrapY, regionX0, regionX1, regionY0, regionY1};
    const uint32_t chunks = uint32_t((instances.size() + instancesPerChunk - 1) / instancesPerChunk);
    std::vector<std::vector<PatternCopy>> chunkCopies(chunks);
    std::atomic<uint64_t> entries{0};
    parallelRows(chunks, [&](uint32_t firstChunk, uint32_t lastChunk) {
        for (uint32_t chunk = firstChunk; chunk < lastChunk && entries.load() <= maxTileEntries; ++chunk) {
            const size_t end = std::min(instances.size(), size_t(chunk + 1) * instancesPerChunk);
            uint64_t chunkEntries = 0;
            for (size_t k = size_t(chunk) * instancesPerChunk; k < end && chunkEntries <= maxTileEntries; ++k)
                binning.addCopies(instances[k], uint32_t(k), chunkCopies[chunk], chunkEntries);
            // Past the limit the drawing is refused: the chunks not begun are skipped.
            entries += chunkEntries;
        }
    }, 1);
    if (entries.load() > maxTileEntries)
        return engineError(QuelmStatus_OutOfMemory, formatText("the FX-map's patterns cover more than %llu tiles",
                                                               static_cast<unsigned long long>(maxTileEntries)));
    // Every copy with each tile it meets, in list order.
    const auto forEachTileOfEachCopy = [&](auto&& visit) {
        for (const std::vector<PatternCopy>& copies : chunkCopies)
            for (const PatternCopy& copy : copies)
                for (uint32_t band = copy.band0; band <= copy.band1; ++band)
                    for (uint32_t column = copy.column0; column <= copy.column1; ++column)
                        visit(copy, size_t(band) * columns + column);
    };
    std::vector<uint32_t> tileStart(size_t(columns) * bands + 1);
    forEachTileOfEachCopy([&](const PatternCopy&, size_t tile) { ++tileStart[tile + 1]; });
    for (size_t t = 1; t < tileStart.size(); ++t)
        tileStart[t] += tileStart[t - 1];
    std::vector<const PatternCopy*> tileCopies(tileStart.back());
    std::vector<uint32_t> cursor(tileStart.begin(), tileStart.end() - 1);
    forEachTileOfEachCopy([&](const PatternCopy& copy, size_t tile) { tileCopies[cursor[tile]++] = &copy; });

    const std::vector<std::optional<NodeImage>> widened = widenPatternImages(settings, output);
    const FxShapeRowDrawers& rows = fxShapeRowDrawers(hostSimdLevel(SimdLevel::Avx512));

    // Float outputs are drawn in place: their rows hold the canvas values as they are (storing
    // them is a copy). Other outputs get one band buffer per worker of the arena, all in one
    // block of pixel memory, which is kept and handed out again between calls: fresh pages
    // would cost more than drawing small patterns. Every value is written by the background
    // before it is read.
    const bool inPlace = output.format() == StorageFormat::GrayF32 || output.format() == StorageFormat::RGBAF32;
    const size_t bandValues = size_t(width) * bandHeight * channels;
    const size_t workers = std::max<size_t>(1, parallelWorkers());
    const std::unique_ptr<float[], FreePixels> buffers(
        inPlace ? nullptr : reinterpret_cast<float*>(allocatePixels(bandValues * workers * sizeof(float))));
    if (!inPlace && !buffers)
        return engineError(QuelmStatus_OutOfMemory, "no memory for the FX-map's row bands");
    std::atomic<bool> stopped{false};
    parallelRows(bands, [&](uint32_t firstBand, uint32_t lastBand) {
        for (uint32_t band = firstBand; band < lastBand; ++band) {
            if (stopped.load(std::memory_order_relaxed) || (settings.stopRequested && settings.stopRequested())) {
                stopped = true;
                return;
            }
            const uint32_t top = band * bandHeight;
            const uint32_t bottom = std::min(height, top + bandHeight);
            // The slot of this worker in the arena running the loop: below its concurrency.
            float* values = inPlace ? reinterpret_cast<float*>(output.row(top))
                                    : buffers.get() + bandValues * size_t(parallelWorkerIndex());
            Canvas canvas{values, width, height, top, channels};
            for (uint32_t y = top; y < bottom; ++y)
                fillBackground(settings, y, canvas, values + size_t(y - top) * width * channels);
            const uint32_t y0 = std::max(top, regionY0), y1 = std::min(bottom, regionY1);
            for (uint32_t column = 0; column < columns && y0 < y1; ++column) {
                const uint32_t x0 = std::max(column * tileWidth, regionX0);
                const uint32_t x1 = std::min({(column + 1) * tileWidth, width, regionX1});
                if (x0 >= x1)
                    continue;
                const size_t tile = size_t(band) * columns + column;
                for (uint32_t e = tileStart[tile]; e < tileStart[tile + 1]; ++e) {
                    const PatternCopy& copy = *tileCopies[e];
                    const FxPatternInstance& instance = instances[copy.instance];
                    Span span{uint32_t(std::max<int64_t>(copy.x0, x0)), uint32_t(std::min<int64_t>(copy.x1 + 1, x1)),
                              uint32_t(std::max<int64_t>(copy.y0, y0)), uint32_t(std::min<int64_t>(copy.y1 + 1, y1))};
                    if (span.x0 >= span.x1 || span.y0 >= span.y1)
                        continue;
                    if (channels == 4)
                        drawInstance<4>(instance, copy, settings, widened, rows, span, canvas);
                    else
                        drawInstance<1>(instance, copy, settings, widened, rows, span, canvas);
                }
            }
            for (uint32_t y = top; y < bottom && !inPlace; ++y)
                storeRow(output, y, values + size_t(y - top) * width * channels);
        }
    }, 1); // band by band: patterns crowd some bands more than others
    if (stopped)
        return engineError(QuelmStatus_Stopped, "the FX-map was stopped");
    return {};
}

} // namespace Vornik::QuelmCpu
