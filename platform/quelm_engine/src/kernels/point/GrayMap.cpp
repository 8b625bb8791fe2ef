#include "platform/quelm_engine/src/kernels/point/GrayMap.h"

#include "platform/quelm_engine/src/kernels/point/GrayMapRows.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowCodes.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

// Table entries by input format: the gray level index of a texel.
uint32_t levelCount(StorageFormat format)
{
    switch (format) {
    case StorageFormat::Gray16: return 65536;
    case StorageFormat::RGBA8: return 766;
    default: return 0;
    }
}

template <StorageFormat Format>
inline uint32_t levelOf(const uint8_t* row, uint32_t x)
{
    if constexpr (Format == StorageFormat::RGBA8)
        return static_cast<uint32_t>(row[4 * x]) + row[4 * x + 1] + row[4 * x + 2];
    uint16_t v;
    std::memcpy(&v, row + 2 * x, 2);
    return v;
}

// Each output texel is the table's texel of the input's gray level; the texel size is a
// constant so that the copies stay plain moves.
// Table, size and format are plain locals of the row loop: values read through references
// would be reloaded after every byte copy, which may alias them.
template <uint32_t TexelBytes, StorageFormat Format>
void copyTexelRow(const uint8_t* in, uint8_t* out, const uint8_t* texels, uint32_t width)
{
    for (uint32_t x = 0; x < width; ++x)
        std::memcpy(out + TexelBytes * x, texels + TexelBytes * levelOf<Format>(in, x), TexelBytes);
}

// RGBA8 inputs into 4-byte texels gather eight texels at once where the processor has AVX2
// (their table has 766 entries; the 65536 of Gray16 inputs are past the first-level cache,
// where gathers are no faster than loads).
template <uint32_t TexelBytes>
void copyTexels(const NodeImage& input, NodeImage& output, const std::vector<uint8_t>& texels)
{
    const uint32_t width = output.width();
    const StorageFormat inFormat = input.format();
    const bool gather = TexelBytes == 4 && hostSimdLevel() == SimdLevel::Avx2;
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        for (uint32_t y = first; y < last; ++y) {
            const uint8_t* in = input.row(y);
            uint8_t* out = output.row(y);
            if (inFormat == StorageFormat::RGBA8) {
                const uint32_t done = gather ? copyLevelTexelGroupsAvx2(in, out, texels.data(), width) : 0;
                copyTexelRow<TexelBytes, StorageFormat::RGBA8>(in + 4 * std::size_t(done),
                                                               out + TexelBytes * std::size_t(done), texels.data(),
                                                               width - done);
            } else {
                copyTexelRow<TexelBytes, StorageFormat::Gray16>(in, out, texels.data(), width);
            }
        }
    });
}

// The table in the output's own bytes (integer stores quantised once): texel i is f(i / max).
// Chunks of levels are evaluated, quantised and stored on the workers, their gray levels made
// there too: for 65536 levels the serial loops cost about as much as the lookups.
std::vector<uint8_t> texelTable(const GrayFunction& function, uint32_t levels, StorageFormat outFormat,
                                uint32_t channels)
{
    const uint32_t texelBytes = storageTexelBytes(outFormat);
    std::vector<uint8_t> texels(static_cast<std::size_t>(levels) * texelBytes);
    const float maxLevel = static_cast<float>(levels - 1);
    const RowCodeConversions& stores = rowCodeConversions(hostSimdLevel(SimdLevel::Avx512));
    constexpr uint32_t chunk = 1024;
    parallelRows((levels + chunk - 1) / chunk, [&](uint32_t first, uint32_t last) {
        float gray[chunk];
        float values[4 * chunk];
        for (uint32_t k = first; k < last; ++k) {
            const uint32_t begin = k * chunk;
            const uint32_t count = std::min(chunk, levels - begin);
            for (uint32_t i = 0; i < count; ++i)
                gray[i] = static_cast<float>(begin + i) / maxLevel;
            function(gray, values, count, channels);
            const std::size_t n = static_cast<std::size_t>(count) * channels;
            uint8_t* out = texels.data() + static_cast<std::size_t>(begin) * texelBytes;
            // The row stores' own conversions, so the table holds the codes a row store would.
            switch (outFormat) {
            case StorageFormat::RGBA8:
                stores.store8(values, out, uint32_t(n));
                break;
            case StorageFormat::Gray16:
                stores.store16(values, reinterpret_cast<uint16_t*>(out), uint32_t(n));
                break;
            default:
                std::memcpy(out, values, n * sizeof(float));
                break;
            }
        }
    }, 1);
    return texels;
}

void mapByTable(const NodeImage& input, NodeImage& output, const GrayFunction& function, uint32_t levels)
{
    const uint32_t texelBytes = storageTexelBytes(output.format());
    const std::vector<uint8_t> texels = texelTable(function, levels, output.format(), output.channels());
    switch (texelBytes) {
    case 2: copyTexels<2>(input, output, texels); break;
    case 4: copyTexels<4>(input, output, texels); break;
    default: copyTexels<16>(input, output, texels); break;
    }
}

} // namespace

void copyLevelTexelsRow(const uint8_t* in, uint8_t* out, const uint8_t* texels, uint32_t width)
{
    copyTexelRow<4, StorageFormat::RGBA8>(in, out, texels, width);
}

void mapGray(const NodeImage& input, NodeImage& output, const GrayFunction& function)
{
    const uint32_t levels = levelCount(input.format());
    const uint64_t texels = static_cast<uint64_t>(output.width()) * output.height();
    if (levels != 0 && texels >= levels) {
        mapByTable(input, output, function, levels);
        return;
    }
    const uint32_t channels = output.channels();
    const uint32_t width = output.width();
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        // Row buffers of the thread (a zero-filled vector per block costs a pass over fresh pages).
        float* const grayScratch = threadRowScratch(static_cast<std::size_t>(width) * (channels + 1));
        float* const outScratch = grayScratch + width;
        for (uint32_t y = first; y < last; ++y) {
            const float* gray = viewGrayRow(input, y, grayScratch);
            float* out = targetRow(output, y, outScratch);
            function(gray, out, width, channels);
            commitRow(output, y, out);
        }
    });
}

} // namespace Vornik::QuelmCpu
