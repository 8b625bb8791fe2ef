/*
 * Decodes packed raw pixels into node images and resamples images to another size. A format code
 * is split into a channel count and a sample type, and that layout gives the bytes per pixel, the
 * storage format and the strides of the decode loop. Resizing works out its source columns, rows
 * and weights once, then blends rows. Both jobs run over bands of rows in parallel; each band has
 * its own scratch buffers and writes its own output rows, so the bands share read-only data.
 */
#include "platform/quelm_engine/src/kernels/resources/BitmapDecode.h"

#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

enum class SampleType : uint8_t { Unorm8, Unorm16, Half, Float };

struct RawLayout {
    uint32_t channels = 0; // 1 gray, 3 RGB, 4 RGBA
    SampleType sample = SampleType::Unorm8;
    uint32_t sampleBytes = 0;
};

// The low two bits choose the channels and the remaining bits the sample type: 6 = 4 + 2 is RGB in
// 16-bit samples, 35 = 32 + 3 is RGBA in floats.
std::optional<RawLayout> rawLayout(uint32_t code)
{
    const uint32_t channelCode = code & 3u;
    // Zero low bits name no channel count, so 4 or 32 is refused although its upper bits alone
    // would match a case below.
    if (channelCode == 0)
        return std::nullopt;
    const uint32_t channels = channelCode == 1 ? 1u : channelCode == 2 ? 3u : 4u;
    switch (code & ~3u) {
    case 0: return RawLayout{channels, SampleType::Unorm8, 1};
    case 4: return RawLayout{channels, SampleType::Unorm16, 2};
    case 16: return RawLayout{channels, SampleType::Half, 2};
    case 32: return RawLayout{channels, SampleType::Float, 4};
    default: return std::nullopt;
    }
}

// Wider samples are copied out with memcpy because a packed row gives no alignment: an RGB float
// pixel starts at any multiple of 12 bytes from the row's start, wherever that lies in memory.
float readSample(const uint8_t* at, SampleType type)
{
    switch (type) {
    case SampleType::Unorm8: return *at / 255.0f;
    case SampleType::Unorm16: {
        uint16_t v;
        std::memcpy(&v, at, sizeof v);
        return v / 65535.0f;
    }
    case SampleType::Half: {
        uint16_t v;
        std::memcpy(&v, at, sizeof v);
        return halfBitsToFloat(v);
    }
    case SampleType::Float: break;
    }
    float v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

} // namespace

uint32_t rawFormatBytes(uint32_t code)
{
    const std::optional<RawLayout> layout = rawLayout(code);
    // No known layout comes to 0 bytes, so 0 can stand for an unknown code.
    return layout ? layout->channels * layout->sampleBytes : 0u;
}

// The four codes returned here are the ones decodeRawBitmap copies row by row without converting
// samples.
uint32_t cpuBitmapFormat(bool color, uint32_t depth)
{
    if (color)
        return depth == 0 ? 3u : 35u;
    return depth <= 1 ? 5u : 33u;
}

// The buffer's length is not a parameter: pixels must hold width x height x rawFormatBytes(code)
// bytes before the call.
std::optional<NodeImage> decodeRawBitmap(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t code)
{
    const std::optional<RawLayout> layout = rawLayout(code);
    if (!layout)
        return std::nullopt;
    const bool narrow = layout->sample == SampleType::Unorm8 || layout->sample == SampleType::Unorm16;
    StorageFormat storage;
    // 8-bit gray loses nothing in 16 bits, as v / 255 equals v x 257 / 65535: 128 becomes 32896.
    // 16-bit colour goes to float, since RGBA8 would drop its low bits.
    if (layout->channels == 1)
        storage = narrow ? StorageFormat::Gray16 : StorageFormat::GrayF32;
    else
        storage = layout->sample == SampleType::Unorm8 ? StorageFormat::RGBA8 : StorageFormat::RGBAF32;
    std::optional<NodeImage> image = NodeImage::create(width, height, storage);
    if (!image)
        return std::nullopt;
    const std::size_t pixelBytes = std::size_t{layout->channels} * layout->sampleBytes;
    // The storage formats' own layouts are copied as they stand.
    const bool sameLayout = (code == 3 && storage == StorageFormat::RGBA8) || (code == 5 && storage == StorageFormat::Gray16) ||
                            (code == 33 && storage == StorageFormat::GrayF32) ||
                            (code == 35 && storage == StorageFormat::RGBAF32);
    NodeImage& out = *image;
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        // One buffer per band, reused for its rows; four floats a pixel is enough for colour and
        // more than gray needs.
        std::vector<float> values(std::size_t{4} * width);
        for (uint32_t y = first; y < last; ++y) {
            const uint8_t* row = pixels + std::size_t{y} * width * pixelBytes;
            if (sameLayout) {
                std::memcpy(out.row(y), row, out.rowBytes());
                continue;
            }
            if (layout->channels == 1) {
                for (uint32_t x = 0; x < width; ++x)
                    values[x] = readSample(row + x * pixelBytes, layout->sample);
                storeGrayRow(out, y, values.data());
                continue;
            }
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* pixel = row + x * pixelBytes;
                float* texel = values.data() + std::size_t{4} * x;
                for (uint32_t c = 0; c < layout->channels; ++c)
                    texel[c] = readSample(pixel + c * layout->sampleBytes, layout->sample);
                // The buffer starts at zero, so without this an RGB pixel would be stored with
                // alpha 0.
                if (layout->channels == 3)
                    texel[3] = 1.0f;
            }
            storeColorRow(out, y, values.data());
        }
    });
    return image;
}

namespace {

// Per output column (or row): the two source texels and the weight of the second, as the
// sampler reads them at the pixel's UV: bilinear between texel centres from
// floor(u w - 0.5), nearest texel floor(u w); indices clamped to the edge.
struct Taps {
    std::vector<uint32_t> first;
    std::vector<uint32_t> second;
    std::vector<float> weight;
};

// Example, bilinear from 2 texels to 4: output 0 lies at position 0.25, so start is -1, both taps
// clamp to texel 0 and the weight 0.75 has no effect; output 1 lies at 0.75 and takes texels 0 and
// 1 with weight 0.25. Shrinking still reads two texels an axis, so others are skipped: from 8 to
// 2, output 0 blends texels 1 and 2, output 1 texels 5 and 6.
Taps makeTaps(uint32_t outSize, uint32_t inSize, bool nearest)
{
    Taps taps;
    taps.first.resize(outSize);
    taps.second.resize(outSize);
    taps.weight.resize(outSize);
    // The clamp is done in double, before the cast, because start can be -1 and converting a
    // negative double to an unsigned integer is undefined. inSize must be at least 1.
    const auto clampIndex = [inSize](double index) {
        return static_cast<uint32_t>(std::clamp(index, 0.0, static_cast<double>(inSize) - 1.0));
    };
    for (uint32_t o = 0; o < outSize; ++o) {
        const double position = (o + 0.5) / outSize * inSize;
        if (nearest) {
            // Equal taps and a zero weight let the blend loop of resizeInto serve both methods
            // without a branch.
            taps.first[o] = taps.second[o] = clampIndex(std::floor(position));
            taps.weight[o] = 0.0f;
            continue;
        }
        const double start = std::floor(position - 0.5);
        taps.first[o] = clampIndex(start);
        taps.second[o] = clampIndex(start + 1.0);
        taps.weight[o] = static_cast<float>(position - 0.5 - start);
    }
    return taps;
}

} // namespace

void resizeInto(const NodeImage& source, ResizeMethod method, NodeImage& out)
{
    const uint32_t width = out.width();
    const uint32_t height = out.height();
    // Gray to gray keeps the value itself; every other pair goes through colour rows.
    const bool grayToGray = !source.isColor() && !out.isColor();
    const uint32_t channels = grayToGray ? 1u : 4u;
    const auto load = grayToGray ? loadGrayRow : loadColorRow;
    const auto store = grayToGray ? storeGrayRow : storeColorRow;
    // With equal sizes the method makes no difference, and each row needs one load instead of two
    // and no blending.
    if (source.width() == width && source.height() == height) {
        parallelRows(height, [&](uint32_t first, uint32_t last) {
            std::vector<float> values(std::size_t{channels} * width);
            for (uint32_t y = first; y < last; ++y) {
                load(source, y, values.data());
                store(out, y, values.data());
            }
        });
        return;
    }
    const bool nearest = method == ResizeMethod::StretchNearest;
    const Taps columns = makeTaps(width, source.width(), nearest);
    const Taps rows = makeTaps(height, source.height(), nearest);
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        const std::size_t sourceFloats = std::size_t{channels} * source.width();
        // Whole source rows are loaded, since the column taps may point anywhere in them; values
        // has the output's width instead.
        std::vector<float> top(sourceFloats);
        std::vector<float> bottom(sourceFloats);
        std::vector<float> values(std::size_t{channels} * width);
        for (uint32_t y = first; y < last; ++y) {
            // Both rows are loaded afresh for each output row, even when the previous one used
            // them, so no row depends on another and a band can start anywhere.
            load(source, rows.first[y], top.data());
            load(source, rows.second[y], bottom.data());
            const float wy = rows.weight[y];
            for (uint32_t x = 0; x < width; ++x) {
                const float wx = columns.weight[x];
                const float* t0 = top.data() + std::size_t{channels} * columns.first[x];
                const float* t1 = top.data() + std::size_t{channels} * columns.second[x];
                const float* b0 = bottom.data() + std::size_t{channels} * columns.first[x];
                const float* b1 = bottom.data() + std::size_t{channels} * columns.second[x];
                for (uint32_t c = 0; c < channels; ++c) {
                    // Blends along x in both rows, then along y between the results: with t0 = 0,
                    // t1 = b0 = b1 = 1, wx = 0.25 and wy = 0.5, upper is 0.25, lower is 1 and the
                    // value is 0.625.
                    const float upper = t0[c] + wx * (t1[c] - t0[c]);
                    const float lower = b0[c] + wx * (b1[c] - b0[c]);
                    values[std::size_t{channels} * x + c] = upper + wy * (lower - upper);
                }
            }
            store(out, y, values.data());
        }
    });
}

} // namespace Vornik::QuelmCpu
