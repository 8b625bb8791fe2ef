/*
 * Builds each output channel from a chosen channel of either input, or from zero. The selectors
 * are turned into a routing table once per call, and the row loops then only index through it.
 * When both inputs have the output's format and it is RGBA8 or RGBAF32, stored values are copied
 * directly; other combinations go through float rows.
 */
#include "platform/quelm_engine/src/kernels/ChannelShuffle.h"

#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <vector>

namespace Vornik::QuelmCpu {

namespace {

// Where output channel k comes from: row buffer source[k] (0 input 1, 1 input 2, 2 zeros),
// channel lane[k] of it.
struct Routing {
    std::array<uint32_t, 4> source{};
    std::array<uint32_t, 4> lane{};
};

// All three images in one colour format: the stored values move unchanged, which is what
// reading them as floats and storing them back gives.
template <class Channel>
void shuffleStored(const Image& input1, const Image& input2, Image& output, const Routing& routing)
{
    const uint32_t width = output.width();
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        // As wide as an image row, because the zero source is indexed by x and lane like the
        // inputs.
        const std::vector<Channel> zeros(std::size_t(width) * 4, Channel(0));
        for (uint32_t y = first; y < last; ++y) {
            const Channel* rows[3] = {reinterpret_cast<const Channel*>(input1.row(y)),
                                      reinterpret_cast<const Channel*>(input2.row(y)), zeros.data()};
            auto* out = reinterpret_cast<Channel*>(output.row(y));
            // Channels are written while the input rows are still being read, so the output must
            // not share their memory: in place, swapping channels 0 and 2 would read back the
            // overwritten channel 0.
            for (uint32_t x = 0; x < width; ++x)
                for (uint32_t k = 0; k < 4; ++k)
                    out[std::size_t(x) * 4 + k] = rows[routing.source[k]][std::size_t(x) * 4 + routing.lane[k]];
        }
    });
}

} // namespace

void renderChannelShuffle(const Image& input1, const Image& input2, Image& output,
                          const ChannelShuffleSettings& settings)
{
    const uint32_t width = output.width();
    Routing routing;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t s = settings.selectors[k];
        // Selector 6 gives source 1, lane 2; selector 9 gives the zeros, where its lane 1 is still
        // a valid index.
        routing.source[k] = s < 4 ? 0 : (s < 8 ? 1 : 2);
        routing.lane[k] = s & 3u;
    }
    const StorageFormat format = output.format();
    if (input1.format() == format && input2.format() == format) {
        if (format == StorageFormat::RGBA8)
            return shuffleStored<uint8_t>(input1, input2, output, routing);
        if (format == StorageFormat::RGBAF32)
            return shuffleStored<float>(input1, input2, output, routing);
    }
    const std::array<uint32_t, 4>& source = routing.source;
    const std::array<uint32_t, 4>& lane = routing.lane;
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        // Allocated per range of rows, so parallel ranges share no buffers; rows[2] is never
        // loaded and stays zero.
        std::vector<float> rows[3] = {std::vector<float>(std::size_t(width) * 4),
                                      std::vector<float>(std::size_t(width) * 4),
                                      std::vector<float>(std::size_t(width) * 4, 0.0f)};
        std::vector<float> out(std::size_t(width) * 4);
        for (uint32_t y = first; y < last; ++y) {
            loadColorRow(input1, y, rows[0].data());
            loadColorRow(input2, y, rows[1].data());
            for (uint32_t x = 0; x < width; ++x)
                for (uint32_t k = 0; k < 4; ++k)
                    out[std::size_t(x) * 4 + k] = rows[source[k]][std::size_t(x) * 4 + lane[k]];
            storeColorRow(output, y, out.data());
        }
    });
}

} // namespace Vornik::QuelmCpu
