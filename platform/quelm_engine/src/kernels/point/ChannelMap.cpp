#include "platform/quelm_engine/src/kernels/point/ChannelMap.h"

#include "platform/quelm_engine/src/kernels/point/ByteTableRows.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

uint32_t codeCount(StorageFormat format)
{
    switch (format) {
    case StorageFormat::RGBA8: return 256;
    case StorageFormat::Gray16: return 65536;
    default: return 0;
    }
}

// Every code of every channel through the function: table[c * codes + i] = f_c(i / max), as
// a float or, for integer outputs, quantised to the output's codes (Entry uint8_t or uint16_t)
// in the same chunk. Each chunk fills in its own codes on the workers: for 16-bit codes a
// serial fill would take about as long as mapping the table.
template <typename Entry>
std::vector<Entry> buildTable(uint32_t channels, uint32_t codes, const ChannelFunction& function)
{
    std::vector<Entry> table(static_cast<std::size_t>(channels) * codes);
    const float max = static_cast<float>(codes - 1);
    constexpr uint32_t chunk = 1024;
    const uint32_t chunksPerChannel = (codes + chunk - 1) / chunk;
    parallelRows(channels * chunksPerChannel, [&](uint32_t first, uint32_t last) {
        float values[chunk];
        for (uint32_t k = first; k < last; ++k) {
            const uint32_t c = k / chunksPerChannel;
            const uint32_t begin = (k % chunksPerChannel) * chunk;
            const uint32_t count = std::min(chunk, codes - begin);
            float* const mapped =
                std::is_same_v<Entry, float> ? reinterpret_cast<float*>(table.data()) + c * codes + begin : values;
            // Same conversion as the row loads, so the table agrees with mapping texel by texel.
            for (uint32_t i = 0; i < count; ++i)
                mapped[i] = static_cast<float>(begin + i) / max;
            function(c, mapped, count, 1);
            if constexpr (!std::is_same_v<Entry, float>) {
                Entry* const out = table.data() + c * codes + begin;
                for (uint32_t i = 0; i < count; ++i)
                    out[i] = static_cast<Entry>(quantiseUnorm(mapped[i], sizeof(Entry) == 1 ? 255 : 65535));
            }
        }
    }, 1);
    return table;
}

// The lookups of one colour row. Tables and sizes are plain locals: byte stores may alias
// anything, and values read through references would be reloaded after every store.
template <typename Out>
void lookUpColorRow(const uint8_t* in, Out* out, const Out* table, uint32_t width)
{
    for (uint32_t x = 0; x < 4 * width; x += 4) {
        out[x] = table[in[x]];
        out[x + 1] = table[256 + in[x + 1]];
        out[x + 2] = table[512 + in[x + 2]];
        out[x + 3] = table[768 + in[x + 3]];
    }
}

void mapColorByTable(const NodeImage& input, NodeImage& output, uint32_t codes, const ChannelFunction& function)
{
    const uint32_t width = output.width();
    if (output.format() == StorageFormat::RGBA8) {
        const std::vector<uint8_t> table = buildTable<uint8_t>(4, codes, function);
        const ByteTableRow lookUp = byteTableRow(hostSimdLevel(SimdLevel::Avx512Vbmi));
        parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
            for (uint32_t y = first; y < last; ++y)
                lookUp(input.row(y), output.row(y), table.data(), width);
        });
        return;
    }
    const std::vector<float> table = buildTable<float>(4, codes, function);
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        for (uint32_t y = first; y < last; ++y)
            lookUpColorRow(input.row(y), reinterpret_cast<float*>(output.row(y)), table.data(), width);
    });
}

// The lookups of one gray row (rows are 2-byte aligned in a 64-byte aligned image).
template <typename Out>
void lookUpGrayRow(const uint8_t* in, Out* out, const Out* table, uint32_t width)
{
    const auto* codes = reinterpret_cast<const uint16_t*>(in);
    for (uint32_t x = 0; x < width; ++x)
        out[x] = table[codes[x]];
}

void mapGrayByTable(const NodeImage& input, NodeImage& output, uint32_t codes, const ChannelFunction& function)
{
    const uint32_t width = output.width();
    if (output.format() == StorageFormat::Gray16) {
        const std::vector<uint16_t> table = buildTable<uint16_t>(1, codes, function);
        parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
            for (uint32_t y = first; y < last; ++y)
                lookUpGrayRow(input.row(y), reinterpret_cast<uint16_t*>(output.row(y)), table.data(), width);
        });
        return;
    }
    const std::vector<float> table = buildTable<float>(1, codes, function);
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        for (uint32_t y = first; y < last; ++y)
            lookUpGrayRow(input.row(y), reinterpret_cast<float*>(output.row(y)), table.data(), width);
    });
}

} // namespace

void lookUpByteTablesSse2(const uint8_t* in, uint8_t* out, const uint8_t* tables, uint32_t width)
{
    lookUpColorRow(in, out, tables, width);
}

uint32_t mapChannelsTableSize(const NodeImage& input, const NodeImage& output)
{
    const uint32_t codes = codeCount(input.format());
    const uint64_t texels = static_cast<uint64_t>(output.width()) * output.height();
    // A table pays off once the image has at least as many texels as it has entries.
    return codes != 0 && input.channels() == output.channels() && texels >= codes ? codes : 0;
}

void mapChannels(const NodeImage& input, NodeImage& output, const ChannelFunction& function)
{
    const uint32_t channels = output.channels();
    const uint32_t width = output.width();
    if (const uint32_t codes = mapChannelsTableSize(input, output)) {
        if (channels == 4)
            mapColorByTable(input, output, codes, function);
        else
            mapGrayByTable(input, output, codes, function);
        return;
    }
    mapRowValues(input, output, [&](float* values, uint32_t, uint32_t) {
        for (uint32_t c = 0; c < channels; ++c)
            function(c, values + c, width, channels);
    });
}

void mapRowValues(const NodeImage& input, NodeImage& output, const RowValuesFunction& function)
{
    const uint32_t channels = output.channels();
    const uint32_t width = output.width();
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        // Loaded straight into float output rows and mapped there; other rows in the thread's
        // buffer (a zero-filled vector per block costs a pass over fresh pages).
        float* const scratch = threadRowScratch(static_cast<std::size_t>(width) * channels);
        for (uint32_t y = first; y < last; ++y) {
            float* values = targetRow(output, y, scratch);
            if (channels == 4)
                loadColorRow(input, y, values);
            else
                loadGrayRow(input, y, values);
            function(values, width, channels);
            commitRow(output, y, values);
        }
    });
}

} // namespace Vornik::QuelmCpu
