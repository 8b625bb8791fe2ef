#include "platform/quelm_engine/src/kernels/point/ChannelShuffle.h"

#include "platform/quelm_engine/src/kernels/point/ChannelShuffleRows.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace Vornik::QuelmCpu {

namespace {

// Output channel k of every texel: from[k][4 x], the row and lane chosen by the routing.
// The pointers are plain locals, so stores (bytes may alias anything) force no reloads.
template <class Channel>
void shuffleRow(const Channel* const (&rows)[3], Channel* out, uint32_t width, const ChannelRouting& routing)
{
    const Channel* r = rows[routing.source[0]] + routing.lane[0];
    const Channel* g = rows[routing.source[1]] + routing.lane[1];
    const Channel* b = rows[routing.source[2]] + routing.lane[2];
    const Channel* a = rows[routing.source[3]] + routing.lane[3];
    for (std::size_t i = 0; i < 4 * std::size_t(width); i += 4) {
        out[i] = r[i];
        out[i + 1] = g[i];
        out[i + 2] = b[i];
        out[i + 3] = a[i];
    }
}

// Gray16 codes as RGBA8 texels (v, v, v, 255), v = eightBitOfGray16(c), eight at a time.
void grayCodesAsTexels(const uint16_t* gray, uint8_t* texels, uint32_t count)
{
    const __m128i half = _mm_set1_epi16(128);
    const __m128i scale = _mm_set1_epi16(static_cast<short>(65281));
    const __m128i opaque = _mm_set1_epi16(static_cast<short>(0xFF00));
    uint32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + x));
        const __m128i codes = _mm_srli_epi16(_mm_mulhi_epu16(_mm_adds_epu16(words, half), scale), 8);
        // (v, v) and (v, 255) pairs of bytes, then the two pairs of each texel.
        const __m128i twice = _mm_or_si128(codes, _mm_slli_epi16(codes, 8));
        const __m128i withAlpha = _mm_or_si128(codes, opaque);
        uint8_t* out = texels + 4 * std::size_t(x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(twice, withAlpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(twice, withAlpha));
    }
    for (; x < count; ++x) {
        const uint32_t v = eightBitOfGray16(gray[x]);
        uint8_t* out = texels + 4 * std::size_t(x);
        out[0] = out[1] = out[2] = uint8_t(v);
        out[3] = 255;
    }
}

// All three images in one colour format, or Gray16 inputs into RGBA8: the stored values move
// unchanged (gray codes as the texels reading them as colour and storing that gives), which
// is what reading them as floats and storing them back gives.
template <class Channel>
void shuffleStored(const NodeImage& input1, const NodeImage& input2, NodeImage& output, const ChannelRouting& routing)
{
    const uint32_t width = output.width();
    const std::size_t rowChannels = std::size_t(width) * 4;
    const bool avx2 = hostSimdLevel() == SimdLevel::Avx2;
    const NodeImage* inputs[2] = {&input1, &input2};
    const bool zeroRouted = std::find(routing.source.begin(), routing.source.end(), 2u) != routing.source.end();
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        // Gray inputs' texels and, for floats, the zero row, in the thread's buffers.
        auto* const scratch =
            reinterpret_cast<Channel*>(threadRowScratch(3 * rowChannels * sizeof(Channel) / sizeof(float)));
        Channel* const zeros = scratch + 2 * rowChannels;
        if (sizeof(Channel) != 1 && zeroRouted)
            std::fill(zeros, zeros + rowChannels, Channel(0));
        for (uint32_t y = first; y < last; ++y) {
            auto* const out = reinterpret_cast<Channel*>(output.row(y));
            if constexpr (sizeof(Channel) == 1) {
                // Two gray inputs in groups straight from their codes; the rest of a gray row
                // (all of it beside a colour input) as texels first.
                const uint32_t done = avx2 && !input1.isColor() && !input2.isColor()
                                          ? shuffleGray16GroupsAvx2(reinterpret_cast<const uint16_t*>(input1.row(y)),
                                                                    reinterpret_cast<const uint16_t*>(input2.row(y)),
                                                                    out, width, routing)
                                          : 0;
                const uint32_t rest = width - done;
                const uint8_t* texels[2];
                for (uint32_t n = 0; n < 2; ++n) {
                    const uint8_t* const row = inputs[n]->row(y);
                    if (inputs[n]->isColor()) {
                        texels[n] = row + 4 * std::size_t(done);
                        continue;
                    }
                    grayCodesAsTexels(reinterpret_cast<const uint16_t*>(row) + done, scratch + n * rowChannels, rest);
                    texels[n] = scratch + n * rowChannels;
                }
                uint8_t* const restOut = out + 4 * std::size_t(done);
                const uint32_t groups = avx2 ? shuffleByteGroupsAvx2(texels[0], texels[1], restOut, rest, routing) : 0;
                shuffleBytesRow(texels[0] + 4 * groups, texels[1] + 4 * groups, restOut + 4 * groups, rest - groups,
                                routing);
            } else {
                const Channel* const rows[3] = {reinterpret_cast<const Channel*>(input1.row(y)),
                                                reinterpret_cast<const Channel*>(input2.row(y)), zeros};
                shuffleRow(rows, out, width, routing);
            }
        }
    });
}

} // namespace

// RGBA8 texels as 32-bit words, four at a time: byte k of the output is byte lane[k] of the
// first or second input's word (or 0), picked by masks, so every byte moves unchanged.
void shuffleBytesRow(const uint8_t* first, const uint8_t* second, uint8_t* out, uint32_t width, const ChannelRouting& routing)
{
    __m128i shift[4], place[4], fromFirst[4], fromSecond[4];
    uint32_t shiftBits[4], firstMask[4], secondMask[4];
    for (uint32_t k = 0; k < 4; ++k) {
        shiftBits[k] = 8 * routing.lane[k];
        firstMask[k] = routing.source[k] == 0 ? 0xFFu : 0u;
        secondMask[k] = routing.source[k] == 1 ? 0xFFu : 0u;
        shift[k] = _mm_cvtsi32_si128(static_cast<int>(shiftBits[k]));
        place[k] = _mm_cvtsi32_si128(static_cast<int>(8 * k));
        fromFirst[k] = _mm_set1_epi32(static_cast<int>(firstMask[k]));
        fromSecond[k] = _mm_set1_epi32(static_cast<int>(secondMask[k]));
    }
    uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 4 * std::size_t(x)));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + 4 * std::size_t(x)));
        __m128i texels = _mm_setzero_si128();
        for (uint32_t k = 0; k < 4; ++k) {
            const __m128i byte = _mm_or_si128(_mm_and_si128(_mm_srl_epi32(p, shift[k]), fromFirst[k]),
                                              _mm_and_si128(_mm_srl_epi32(q, shift[k]), fromSecond[k]));
            texels = _mm_or_si128(texels, _mm_sll_epi32(byte, place[k]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * std::size_t(x)), texels);
    }
    for (; x < width; ++x) {
        uint32_t p, q;
        std::memcpy(&p, first + 4 * std::size_t(x), 4);
        std::memcpy(&q, second + 4 * std::size_t(x), 4);
        uint32_t texel = 0;
        for (uint32_t k = 0; k < 4; ++k)
            texel |= (((p >> shiftBits[k]) & firstMask[k]) | ((q >> shiftBits[k]) & secondMask[k])) << (8 * k);
        std::memcpy(out + 4 * std::size_t(x), &texel, 4);
    }
}

void renderChannelShuffle(const NodeImage& input1, const NodeImage& input2, NodeImage& output,
                          const ChannelShuffleSettings& settings)
{
    const uint32_t width = output.width();
    ChannelRouting routing;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t s = settings.selectors[k];
        routing.source[k] = s < 4 ? 0 : (s < 8 ? 1 : 2);
        routing.lane[k] = s & 3u;
    }
    const auto storedAs = [&](StorageFormat format, StorageFormat gray) {
        const auto holds = [&](const NodeImage& input) { return input.format() == format || input.format() == gray; };
        return output.format() == format && holds(input1) && holds(input2);
    };
    if (storedAs(StorageFormat::RGBA8, StorageFormat::Gray16))
        return shuffleStored<uint8_t>(input1, input2, output, routing);
    // Gray float rows are read in place by the loop below: expanding them costs more.
    if (storedAs(StorageFormat::RGBAF32, StorageFormat::RGBAF32))
        return shuffleStored<float>(input1, input2, output, routing);
    // Where output channel k comes from: values[x * step] of a colour row's lane (step 4), of
    // a gray row for the colour lanes of a gray input (step 1), or a constant (step 0): 1 for a
    // gray input's alpha, 0 for the zero selectors. Gray rows are read without expanding them.
    struct ChannelSource {
        const float* values;
        uint32_t step;
    };
    static constexpr float one = 1.0f;
    static constexpr float zero = 0.0f;
    const NodeImage* inputs[2] = {&input1, &input2};
    const bool colorOutput = output.isColor();
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        // Row buffers of the thread (zero-filled vectors per block cost a pass over fresh pages).
        float* const scratch = threadRowScratch(std::size_t(width) * 12);
        float* const outScratch = scratch + std::size_t(width) * 8;
        for (uint32_t y = first; y < last; ++y) {
            const float* rows[2];
            for (uint32_t n = 0; n < 2; ++n) {
                float* const own = scratch + std::size_t(width) * 4 * n;
                rows[n] = inputs[n]->isColor() ? viewColorRow(*inputs[n], y, own) : viewGrayRow(*inputs[n], y, own);
            }
            ChannelSource from[4];
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t n = routing.source[k];
                if (n == 2)
                    from[k] = {&zero, 0};
                else if (inputs[n]->isColor())
                    from[k] = {rows[n] + routing.lane[k], 4};
                else
                    from[k] = routing.lane[k] < 3 ? ChannelSource{rows[n], 1} : ChannelSource{&one, 0};
            }
            float* out = colorOutput ? targetRow(output, y, outScratch) : outScratch;
            for (uint32_t x = 0; x < width; ++x)
                for (uint32_t k = 0; k < 4; ++k)
                    out[std::size_t(x) * 4 + k] = from[k].values[std::size_t(x) * from[k].step];
            if (colorOutput)
                commitRow(output, y, out);
            else
                storeColorRow(output, y, out);
        }
    });
}

} // namespace Vornik::QuelmCpu
