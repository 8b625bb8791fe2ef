// The PIZ coding steps against OpenEXR's own (its library exports them): the Huffman coding
// byte for byte, the wavelet value for value.
#include "image/codecs/PizHuffman.h"
#include "image/codecs/PizWavelet.h"

#include <OpenEXR/ImfHuf.h>
#include <OpenEXR/ImfWav.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace Zelk::Image::Codec;

namespace {

std::vector<uint8_t> openExrCoding(const std::vector<uint16_t>& values)
{
    std::vector<uint8_t> out(PizHuffmanEncoder::bound(values.size()) + 65536);
    out.resize(std::size_t(Imf::hufCompress(values.data(), int(values.size()), reinterpret_cast<char*>(out.data()))));
    return out;
}

// `count[i]` copies of `value[i]`, shuffled or in runs.
std::vector<uint16_t> withCounts(const std::vector<std::pair<uint16_t, uint32_t>>& counts, bool shuffled)
{
    std::vector<uint16_t> values;
    for (const auto& [value, count] : counts)
        values.insert(values.end(), count, value);
    if (shuffled)
        std::shuffle(values.begin(), values.end(), std::mt19937(7));
    return values;
}

struct HuffmanCase
{
    std::string name;
    std::vector<uint16_t> values;
};

std::vector<HuffmanCase> huffmanCases()
{
    std::vector<HuffmanCase> cases;
    std::mt19937 random(11);
    // Uniform noise: counts of 0 to 4, a tie at nearly every merge.
    std::vector<uint16_t> noise(200000);
    for (uint16_t& v : noise)
        v = uint16_t(random());
    cases.push_back({"noise", noise});
    // Every value once, 65535 among them: the pseudo-value is the last the table can hold.
    std::vector<uint16_t> every(65536);
    for (uint32_t v = 0; v < every.size(); ++v)
        every[v] = uint16_t(v * 40503u);
    cases.push_back({"every value once", every});
    // A skewed spread, as wavelet differences are: merged nodes meet leaves of their count.
    std::geometric_distribution<int> skew(0.02);
    std::vector<uint16_t> skewed(150000);
    for (uint16_t& v : skewed)
        v = uint16_t(skew(random) * (skew(random) % 2 ? 1 : -1));
    cases.push_back({"two-sided geometric", skewed});
    // Counts in few classes: long runs of equal counts among leaves and among merges.
    std::vector<std::pair<uint16_t, uint32_t>> classes;
    for (uint32_t v = 0; v < 3000; ++v)
        classes.push_back({uint16_t(v * 17 + 3), 1u << (v % 4)});
    cases.push_back({"four count classes", withCounts(classes, true)});
    // Fibonacci counts: the deepest tree a count total allows, codes past 32 bits.
    std::vector<std::pair<uint16_t, uint32_t>> fibonacci;
    for (uint32_t a = 1, b = 1, v = 0; v < 34; ++v, b = std::exchange(a, a + b))
        fibonacci.push_back({uint16_t(v * 1500 + 9), a});
    cases.push_back({"fibonacci counts", withCounts(fibonacci, true)});
    // Gaps in the length table of every run form: 1 to 5 absent, 6, 261, 262 and longer.
    std::vector<std::pair<uint16_t, uint32_t>> gaps;
    uint32_t at = 1;
    for (const uint32_t gap : {1, 2, 3, 4, 5, 6, 7, 260, 261, 262, 263, 522, 523, 1000, 40000}) {
        gaps.push_back({uint16_t(at), 3 + gap % 5});
        at += gap + 1;
    }
    cases.push_back({"length table runs", withCounts(gaps, true)});
    // Runs of repeats about the short form's bounds, and past 255.
    std::vector<uint16_t> runs;
    for (const uint32_t run : {1, 2, 3, 4, 5, 8, 9, 254, 255, 256, 257, 511, 512, 1000})
        for (const uint16_t v : {uint16_t(0), uint16_t(1), uint16_t(run), uint16_t(60000)})
            runs.insert(runs.end(), run, v);
    cases.push_back({"runs", runs});
    cases.push_back({"one value", std::vector<uint16_t>(5000, 77)});
    cases.push_back({"one value once", {65535}});
    cases.push_back({"two values", {0, 1}});
    return cases;
}

} // namespace

// One encoder over all the cases, as a writer's is over its blocks: nothing of one block is
// left in the next.
TEST(PizCodingTest, HuffmanCodingHasTheBytesOfOpenExrsBlockAfterBlock)
{
    PizHuffmanEncoder encoder;
    for (const HuffmanCase& c : huffmanCases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out(PizHuffmanEncoder::bound(c.values.size()));
        out.resize(encoder.encode(c.values.data(), c.values.size(), out.data()));
        EXPECT_EQ(out, openExrCoding(c.values));
    }
}

TEST(PizCodingTest, WaveletGivesOpenExrsValues)
{
    std::mt19937 random(5);
    for (const int width : {1, 2, 3, 7, 32, 33, 100})
        for (const int height : {1, 2, 3, 31, 32})
            for (const uint16_t largest : {uint16_t(1), uint16_t(16383), uint16_t(16384), uint16_t(65535)}) {
                SCOPED_TRACE(testing::Message() << width << " x " << height << " below " << largest);
                // Two interleaved components, as a float channel's halves are.
                std::vector<uint16_t> ours(std::size_t(width) * height * 2);
                for (uint16_t& v : ours)
                    v = uint16_t(random() % (uint32_t(largest) + 1));
                std::vector<uint16_t> theirs = ours;
                for (int component = 0; component < 2; ++component) {
                    encodePizWavelet(ours.data() + component, width, 2, height, width * 2, largest);
                    Imf::wav2Encode(theirs.data() + component, width, 2, height, width * 2, largest);
                }
                EXPECT_EQ(ours, theirs);
            }
}
