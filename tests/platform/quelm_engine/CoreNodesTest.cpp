// Records of the uniform colour, channel shuffle, grayscale conversion and distance kinds:
// each layout is read to its end, its values reach the kernel (the node renders what the
// kernel renders with the expected settings), and damaged records are refused.
#include "tests/platform/quelm_engine/CoreTestContext.h"
#include "tests/platform/quelm_engine/LinkedBufferBuilder.h"
#include "tests/platform/quelm_engine/RecordTestImages.h"
#include "tests/platform/quelm_engine/kernels/KernelTestImages.h"
#include "tests/support/TestPaths.h"

#include "platform/quelm_engine/src/LinkedGraph.h"
#include "platform/quelm_engine/src/kernels/point/ChannelShuffle.h"
#include "platform/quelm_engine/src/kernels/spatial/Distance.h"
#include "platform/quelm_engine/src/kernels/point/GrayscaleConversion.h"
#include "platform/quelm_engine/src/nodes/NodeParsers.h"
#include "platform/quelm_engine/src/nodes/NodeRenderContext.h"
#include "platform/quelm_engine/src/nodes/NodeRendering.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

namespace QuelmEngineTest::CoreNodeRecords {
namespace {

using namespace Vornik::QuelmCpu;

// Width and height differ, so a record whose axes were mixed up would render another picture. The
// distance tests derive their expected pixel sizes from both: 12 / 256 = 0.046875 across and 6 /
// 256 = 0.0234375 down.
constexpr uint32_t nodeWidth = 12;
constexpr uint32_t nodeHeight = 6;

struct CoreContext : CoreTestContext {
    CoreContext() : CoreTestContext(nodeWidth, nodeHeight) {}
};

// Nodes 0 and 1 are inputs; node 2 is the record under test, reading both.
LinkedGraph graphFor(uint8_t kind, uint8_t flagsA, uint8_t flagsB, std::vector<uint8_t> body)
{
    // The third node names nodes 0 and 1 as its dependencies, and an input number in its body is
    // accepted only when it is one of these. That is why the refusal cases below use 5, or 2, the
    // record's own number.
    LinkedBufferPlan plan;
    plan.nodes = {{12, 0x00, {}}, {13, 0x00, {}}, {kind, 0x00, {0, 1}, flagsA, flagsB, std::move(body)}};
    plan.outputs = {{0x10, 0x0001, 0, QuelmValueType_Image, 2}};
    // 64 bytes of the x86 return instruction. The size decides which function references are good:
    // 16 and 32 lie on a 16-byte boundary inside the piece, 8 lies off the boundary, and 64 is the
    // first offset past the end.
    plan.code.assign(64, 0xC3);
    LinkedGraph graph;
    const BuiltLinkedBuffer buffer = buildLinkedBuffer(plan);
    const EngineError error = parseLinkedGraph(buffer.bytes.data(), buffer.bytes.size(), graph);
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. After a failure the graph is still returned and the caller goes on with it.
    EXPECT_TRUE(error.ok()) << error.message;
    return graph;
}

// A body, or the tail of one, that holds a single word. The same helper serves for a node number
// and for a function offset, since both are 32-bit words in the record.
std::vector<uint8_t> words(uint32_t value)
{
    std::vector<uint8_t> bytes;
    appendU32(bytes, value);
    return bytes;
}

std::vector<uint8_t> words2(uint32_t a, uint32_t b)
{
    std::vector<uint8_t> bytes;
    appendU32(bytes, a);
    appendU32(bytes, b);
    return bytes;
}

// What is left of a parse once its reader is gone. A null node means that the record was refused,
// and error then holds the reader's message.
struct Parsed {
    std::unique_ptr<EngineNode> node;
    std::string error;
    bool readToEnd = false;
};

// The record is followed by the code piece (16-byte aligned), so its end is where the next
// 16-byte boundary or the code starts; readToEnd says the parser stopped exactly at its end.
Parsed parse(const LinkedGraph& graph, std::unique_ptr<EngineNode> (*parser)(RecordReader&), std::size_t bodySize)
{
    // Node 2 is the record that graphFor puts under test, so parse works only with graphs laid out
    // that way.
    RecordReader reader(graph, 2);
    Parsed parsed;
    parsed.node = parser(reader);
    parsed.error = reader.error();
    // Four bytes stand between the record's offset and its body. A 16-byte body must therefore
    // leave the reader at recordOffset + 20; stopping short or running over gives false even when
    // a node was made.
    parsed.readToEnd = reader.position() == graph.nodes[2].recordOffset + 4 + bodySize;
    return parsed;
}

TEST(CoreNodes, UniformColourForms)
{
    // In these cases the low two bits of flagsA tell how the colour is stored: 0 is absent, 1 is
    // floats and 3 is bytes. The depth stands from bit 3 upwards, so 0x08 is depth 1 and 0x10 is
    // depth 2.
    struct Case {
        const char* name;
        uint8_t kind;
        uint8_t flagsA;
        std::vector<uint8_t> body;
        StorageFormat storage;
        Texel expected; // as colour; gray stores hold its red
    };
    std::vector<uint8_t> fourFloats;
    for (float v : {0.25f, 0.5f, 0.75f, 0.125f})
        appendF32(fourFloats, v);
    std::vector<uint8_t> oneFloat;
    appendF32(oneFloat, 0.375f);
    // The byte form takes 4 bytes where the float form takes 16, and 51 / 255 gives the expected
    // 0.2. The default forms have an empty body, so their parser has to stop right after the first
    // four bytes of the record.
    const std::vector<Case> cases = {
        {"colour constant, depth 1", 13, 0x01 | 0x08, fourFloats, StorageFormat::RGBAF32, {0.25f, 0.5f, 0.75f, 0.125f}},
        {"colour bytes, depth 0", 13, 0x03, {51, 102, 255, 0}, StorageFormat::RGBA8, {0.2f, 0.4f, 1.0f, 0.0f}},
        {"colour default", 13, 0x10, {}, StorageFormat::RGBAF32, {0.0f, 0.0f, 0.0f, 1.0f}},
        {"gray constant, depth 2", 12, 0x01 | 0x10, oneFloat, StorageFormat::GrayF32, {0.375f, 0, 0, 0}},
        {"gray default is the gray of the default colour", 12, 0x10, {}, StorageFormat::GrayF32, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> body = c.body;
        const LinkedGraph graph = graphFor(c.kind, c.flagsA, 0, body);
        const Parsed parsed = parse(graph, parseBasicNode, body.size());
        // Fatal, because the node is dereferenced below; a refusal would otherwise crash the test
        // instead of printing the reader's message.
        ASSERT_TRUE(parsed.node) << c.name << ": " << parsed.error;
        EXPECT_TRUE(parsed.readToEnd) << c.name;
        CoreContext context;
        ASSERT_TRUE(parsed.node->render(context).ok()) << c.name;
        ASSERT_TRUE(context.output) << c.name;
        EXPECT_EQ(context.output->format(), c.storage) << c.name;
        // The last pixel, (11, 5), is compared, which a fill that stopped early would miss. A gray
        // image has one channel, so for it only expected[0] counts.
        for (uint32_t ch = 0; ch < context.output->channels(); ++ch)
            EXPECT_NEAR(context.output->channel(nodeWidth - 1, nodeHeight - 1, ch), c.expected[ch], 1e-6) << c.name;
    }
}

TEST(CoreNodes, ChannelShuffleReadsSelectorsAndResamplesInputs)
{
    // Four selector bytes come first, then the two input numbers, 12 bytes in all. The inputs are
    // named as 1 then 0, against the order of the dependency list, so a parser that took them from
    // that list would render something else.
    std::vector<uint8_t> body = {7, 0, 4, 3};
    appendU32(body, 1); // input 1: node 1
    appendU32(body, 0); // input 2: node 0
    const LinkedGraph graph = graphFor(7, 0x04, 0, body); // depth 1: RGBAF32
    const Parsed parsed = parse(graph, parseBasicNode, body.size());
    ASSERT_TRUE(parsed.node) << parsed.error;
    EXPECT_TRUE(parsed.readToEnd);
    CoreContext context;
    context.inputs.emplace(1, randomImage(nodeWidth, nodeHeight, StorageFormat::RGBA8, 3));
    // This input is 6 by 3, half the node's size, so the node has to enlarge it before the
    // channels can be combined pixel by pixel.
    context.inputs.emplace(0, randomImage(nodeWidth / 2, nodeHeight / 2, StorageFormat::GrayF32, 4));
    ASSERT_TRUE(parsed.node->render(context).ok());
    // The expected picture needs the same enlargement to 12 by 6. The addressing is that of tiling
    // mode 3, and another mode could change the pixels along the borders.
    const std::optional<NodeImage> input2 =
        resampleToSize(context.inputs.at(0), nodeWidth, nodeHeight, SampleAddressing::fromTilingMode(3));
    NodeImage expected = *NodeImage::create(nodeWidth, nodeHeight, StorageFormat::RGBAF32);
    renderChannelShuffle(context.inputs.at(1), *input2, expected, {{7, 0, 4, 3}});
    EXPECT_TRUE(sameImage(*context.output, expected));

    // The selectors are in order and the second input is good, which leaves the first input
    // number, 5, as the one thing to refuse.
    const LinkedGraph foreign = graphFor(7, 0, 0, {0, 1, 2, 3, 5, 0, 0, 0, 0, 0, 0, 0});
    const Parsed refused = parse(foreign, parseBasicNode, 12);
    EXPECT_FALSE(refused.node);
    // The text is compared as well, so that a record refused for some other reason doesn't pass
    // for this one.
    EXPECT_NE(refused.error.find("not among its dependencies"), std::string::npos) << refused.error;
}

TEST(CoreNodes, GrayscaleConversionReadsWeightsMatteAndFlattenAlpha)
{
    // The body is the input number, four weights and the matte: 4 + 16 + 4 = 24 bytes. The weights
    // are different from one another, so reading them in a wrong order would change the picture.
    std::vector<uint8_t> body;
    appendU32(body, 1); // input: node 1
    for (float v : {0.5f, 0.25f, 0.125f, 0.0625f})
        appendF32(body, v);
    appendF32(body, 0.75f);
    // Flatten alpha, depth 2 (GrayF32); both parameters constant.
    const LinkedGraph graph = graphFor(6, 0x01 | 0x08, 0x40 | 0x10, body);
    const Parsed parsed = parse(graph, parseBasicNode, body.size());
    ASSERT_TRUE(parsed.node) << parsed.error;
    EXPECT_TRUE(parsed.readToEnd);
    CoreContext context;
    context.inputs.emplace(1, randomImage(nodeWidth, nodeHeight, StorageFormat::RGBAF32, 5));
    ASSERT_TRUE(parsed.node->render(context).ok());
    NodeImage expected = *NodeImage::create(nodeWidth, nodeHeight, StorageFormat::GrayF32);
    renderGrayscaleConversion(context.inputs.at(1), expected, {{0.5f, 0.25f, 0.125f, 0.0625f}, true, 0.75f});
    EXPECT_TRUE(sameImage(*context.output, expected));

    // Defaults: the description's weights (0.33 each) and matte, without flatten alpha.
    const LinkedGraph defaults = graphFor(6, 0x00, 0x00, words(1));
    const Parsed plain = parse(defaults, parseBasicNode, 4);
    EXPECT_TRUE(plain.readToEnd);
    ASSERT_TRUE(plain.node) << plain.error;
    // The context is used a second time: its input stays in place, while the new render replaces
    // its output. The comparison with the first expected picture therefore has to come before this
    // line.
    ASSERT_TRUE(plain.node->render(context).ok());
    NodeImage byDefault = *NodeImage::create(nodeWidth, nodeHeight, StorageFormat::Gray16);
    renderGrayscaleConversion(context.inputs.at(1), byDefault, {{0.33f, 0.33f, 0.33f, 0.0f}, false, 1.0f});
    EXPECT_TRUE(sameImage(*context.output, byDefault));
}

// Lays out a mode byte, three padding bytes, the mask's number, the source's number if wanted, and
// then the parameters in rest. It sets no flags: a caller that passes withSource must also set
// 0x04 in flagsB, or the parser will take the source's number for a parameter.
std::vector<uint8_t> distanceBody(uint8_t mode, bool withSource, std::vector<uint8_t> rest)
{
    std::vector<uint8_t> body = {mode, 0, 0, 0};
    appendU32(body, 0); // mask: node 0
    if (withSource)
        appendU32(body, 1);
    body.insert(body.end(), rest.begin(), rest.end());
    return body;
}

TEST(CoreNodes, DistanceRecordReachesTheKernel)
{
    // Tiling horizontal, depth 1 (colour RGBAF32), source connected, combine, the pixel-size
    // pair (2, 0.5) and a reach of 40 given as constants.
    std::vector<uint8_t> rest;
    appendF32(rest, 2.0f);
    appendF32(rest, 0.5f);
    appendF32(rest, 40.0f);
    const std::vector<uint8_t> body = distanceBody(1, true, rest);
    // The body is 4 + 4 + 4 + 12 = 24 bytes. Kind 43 is the colour form and kind 42, used further
    // down, the gray one. Mode byte 1 has to come out as the Manhattan metric.
    const LinkedGraph graph = graphFor(43, 0x01 | 0x04, 0x01 | 0x04 | 0x08 | 0x10, body);
    const Parsed parsed = parse(graph, parseDistanceNode, body.size());
    ASSERT_TRUE(parsed.node) << parsed.error;
    EXPECT_TRUE(parsed.readToEnd);
    CoreContext context;
    context.inputs.emplace(0, randomImage(nodeWidth, nodeHeight, StorageFormat::Gray16, 6));
    context.inputs.emplace(1, randomImage(nodeWidth, nodeHeight, StorageFormat::RGBA8, 7));
    ASSERT_TRUE(parsed.node->render(context).ok());
    // Built by hand from the record's values, so that a value lost or misplaced on its way through
    // the parser shows up as a different picture.
    DistanceSettings settings;
    settings.metric = DistanceMetric::Manhattan;
    settings.maxDistance = 40.0;
    // The record's pair scales a pixel size that is itself relative to 256: 12 / 256 * 2 = 0.09375
    // across, and 6 / 256 * 0.5 = 0.01171875 down.
    settings.px = nodeWidth / 256.0 * 2.0;
    settings.py = nodeHeight / 256.0 * 0.5;
    // Horizontal tiling wraps one axis only, so wrapY keeps its default.
    settings.wrapX = true;
    settings.combine = true;
    NodeImage expected = *NodeImage::create(nodeWidth, nodeHeight, StorageFormat::RGBAF32);
    renderDistance(context.inputs.at(0), &context.inputs.at(1), expected, settings);
    EXPECT_TRUE(sameImage(*context.output, expected));
}

TEST(CoreNodes, DistanceModeFromAFunctionAndDefaults)
{
    // Mode byte 7: the mode comes from the function after "distance" (here a function too).
    const std::vector<uint8_t> body = distanceBody(7, false, words2(16, 32));
    // flagsB 0x02 says that the reach is a function, and mode byte 7 adds a second reference
    // behind it. The word 16 is thus the reach and 32 the mode.
    const LinkedGraph graph = graphFor(42, 0x00, 0x02, body);
    const Parsed parsed = parse(graph, parseDistanceNode, body.size());
    ASSERT_TRUE(parsed.node) << parsed.error;
    EXPECT_TRUE(parsed.readToEnd);
    CoreContext context;
    context.inputs.emplace(0, randomImage(nodeWidth, nodeHeight, StorageFormat::GrayF32, 8));
    // The table is keyed by the offsets in the body. With the references swapped the reach would
    // be 2 and the mode 300, so the order in which the parser reads them is tested too. The mode
    // arrives as a float, and 2.0 selects Chebyshev.
    context.functionValues[16] = {300.0f, 0, 0, 0};
    context.functionValues[32] = {2.0f, 0, 0, 0};
    ASSERT_TRUE(parsed.node->render(context).ok());
    DistanceSettings settings;
    settings.metric = DistanceMetric::Chebyshev;
    settings.maxDistance = 300.0;
    // No pixel-size pair is stored in this record, so the scale is 1 and only the size relative to
    // 256 remains.
    settings.px = nodeWidth / 256.0;
    settings.py = nodeHeight / 256.0;
    settings.combine = false;
    NodeImage expected = *NodeImage::create(nodeWidth, nodeHeight, StorageFormat::Gray16);
    // The record names no source, which the kernel is told by a null pointer.
    renderDistance(context.inputs.at(0), nullptr, expected, settings);
    EXPECT_TRUE(sameImage(*context.output, expected));
}

TEST(CoreNodes, DamagedDistanceRecordsAreRefused)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
        uint8_t flagsB;
    };
    // An otherwise good 8-byte record. The middle one of its three padding bytes is set, so a
    // check of the first or last padding byte alone would let it through.
    std::vector<uint8_t> padded = distanceBody(0, false, {});
    padded[2] = 1;
    // Each case has one thing wrong. The mask case names node 2, the record itself. The source
    // case sets flag 0x04, so its word 5 is read as a node number, while with 0x02 in the last
    // case the word 64 is read as a function offset.
    const std::vector<Case> cases = {
        {"padding not zero", padded, 0},
        {"mode byte beyond 7", distanceBody(8, false, {}), 0},
        {"source not a dependency", distanceBody(0, false, words(5)), 0x04},
        {"mask not a dependency", {0, 0, 0, 0, 2, 0, 0, 0}, 0},
        {"mode function not on a code boundary", distanceBody(7, false, words(8)), 0},
        {"reach function past the code", distanceBody(0, false, words(64)), 0x02},
    };
    for (const Case& c : cases) {
        const LinkedGraph graph = graphFor(42, 0, c.flagsB, c.body);
        const Parsed parsed = parse(graph, parseDistanceNode, c.body.size());
        EXPECT_FALSE(parsed.node) << c.name;
        // The message has to name the refused record, which is number 2 in each graph made by
        // graphFor.
        EXPECT_NE(parsed.error.find("node 2:"), std::string::npos) << c.name << ": " << parsed.error;
    }
}

} // namespace
} // namespace QuelmEngineTest::CoreNodeRecords

namespace QuelmEngineTest::CoreNodeRecords {
namespace {

// The records our linker wrote for tests/data/engine/basic_distance.qlm (a seed of the
// records corpus): every node of this family renders what its kernel renders with the
// settings the package gives.
TEST(CoreNodes, LinkerRecordsOfTheFixtureReachTheKernels)
{
    const std::filesystem::path file =
        std::filesystem::path(VornikTest::dataDir()) / "engine" / "corpus" / "basic_distance.lnk";
    // Binary mode keeps the bytes as they are on platforms that translate line ends. If the file
    // can't be opened, bytes is simply empty, and it is the assertion on the parse, which prints
    // the path, that has to tell.
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LinkedGraph graph;
    ASSERT_TRUE(parseLinkedGraph(bytes.data(), bytes.size(), graph).ok()) << file;
    EngineNodes nodes;
    const EngineError error = parseNodes(graph, nodes);
    ASSERT_TRUE(error.ok()) << error.message;
    // Fatal, because the lambda below indexes nodes without a check, up to number 6.
    ASSERT_EQ(nodes.size(), 7u);
    // Node 1 is the checker bitmap, node 3 the gray uniform 0.75; both given here.
    const NodeImage checker = randomImage(32, 32, StorageFormat::RGBA8, 11);
    const NodeImage gray = filledImage(32, 32, StorageFormat::Gray16, 0.75f);
    // Renders one node in a fresh context, so nothing is carried over from an earlier node. The
    // inputs are passed as pointers and copied, because the context's map owns its images and the
    // caller still needs its own for the kernel.
    const auto render = [&](uint32_t node, const std::map<uint32_t, const NodeImage*>& inputs) {
        CoreTestContext context(32, 32);
        for (const auto& [number, image] : inputs) {
            NodeImage copy = *NodeImage::create(image->width(), image->height(), image->format());
            // Copied row by row, so the two images need not have the same distance between rows.
            for (uint32_t y = 0; y < image->height(); ++y)
                std::memcpy(copy.row(y), image->row(y), image->rowBytes());
            context.inputs.emplace(number, std::move(copy));
        }
        const EngineError result = nodes[node]->render(context);
        EXPECT_TRUE(result.ok()) << "node " << node << ": " << result.message;
        // Moved out because the context ends with this call.
        return std::move(*context.output);
    };

    const NodeImage uniform = render(0, {});
    // Compared exactly, unlike the uniform test above: the bytes 51, 102 and 153 must be divided
    // by 255 in float and nothing more.
    EXPECT_EQ(uniform.texel(31, 31), (Texel{51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f}));

    // This result is kept, since node 5 takes it as its source further down.
    const NodeImage shuffled = render(4, {{1, &checker}, {3, &gray}});
    NodeImage expectedShuffle = *NodeImage::create(32, 32, StorageFormat::RGBA8);
    renderChannelShuffle(checker, gray, expectedShuffle, {{4, 1, 0, 3}});
    EXPECT_TRUE(sameImage(shuffled, expectedShuffle));

    // Nodes 5 and 6 both measure from this mask, so it is rendered before them. It is checked here
    // against its own kernel, which leaves the later comparisons to test the distance settings
    // alone.
    const NodeImage mask = render(2, {{1, &checker}});
    NodeImage expectedMask = *NodeImage::create(32, 32, StorageFormat::Gray16);
    renderGrayscaleConversion(checker, expectedMask, {{0.5f, 0.25f, 0.25f, 0.0f}, true, 0.5f});
    EXPECT_TRUE(sameImage(mask, expectedMask));

    // 32 / 256 = 0.125 on both axes, without a further scale.
    DistanceSettings settings;
    settings.px = settings.py = 32 / 256.0;
    settings.wrapX = settings.wrapY = true;
    settings.metric = DistanceMetric::Manhattan;
    settings.maxDistance = 20.0;
    NodeImage expectedGray = *NodeImage::create(32, 32, StorageFormat::Gray16);
    renderDistance(mask, nullptr, expectedGray, settings);
    EXPECT_TRUE(sameImage(render(6, {{2, &mask}}), expectedGray));

    // Pixel size and wrapping carry over from node 6; only the metric, the reach and the combine
    // setting change for node 5.
    settings.metric = DistanceMetric::Chebyshev;
    settings.maxDistance = 40.0;
    settings.combine = false;
    NodeImage expectedSource = *NodeImage::create(32, 32, StorageFormat::RGBA8);
    renderDistance(mask, &shuffled, expectedSource, settings);
    EXPECT_TRUE(sameImage(render(5, {{2, &mask}, {4, &shuffled}}), expectedSource));
}

} // namespace
} // namespace QuelmEngineTest::CoreNodeRecords
