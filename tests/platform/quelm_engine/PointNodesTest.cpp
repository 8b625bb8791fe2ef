// Records of the gradient map, blend, HSL, levels, dynamic gradient and curve kinds: each
// layout is read to its last byte, its fields reach the kernel (the node renders exactly what
// the kernel renders with the expected settings), and damaged records are refused.
#include "tests/platform/quelm_engine/CoreTestContext.h"
#include "tests/platform/quelm_engine/FunctionTestSupport.h"
#include "tests/platform/quelm_engine/RecordTestImages.h"

#include "platform/quelm_engine/src/image/ImageTransfer.h"
#include "platform/quelm_engine/src/kernels/blend/Blend.h"
#include "platform/quelm_engine/src/kernels/point/Curve.h"
#include "platform/quelm_engine/src/kernels/point/DynamicGradient.h"
#include "platform/quelm_engine/src/kernels/point/GradientMap.h"
#include "platform/quelm_engine/src/kernels/point/Hsl.h"
#include "platform/quelm_engine/src/kernels/point/Levels.h"
#include "platform/quelm_engine/src/nodes/NodeParsers.h"
#include "platform/quelm_engine/src/nodes/NodeRendering.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Vornik::QuelmCpu;

namespace QuelmEngineTest::PointNodeRecords {
namespace {

using namespace FunctionSupport;

// The size given to the tested node's context and expected image. It has to agree with the size
// byte 0x43 in pointGraph, whose high digit 4 is log2 of the width (16) and whose low digit 3 is
// log2 of the height (8).
constexpr uint32_t nodeWidth = 16;
constexpr uint32_t nodeHeight = 8;
// Index of the node whose record a case supplies. pointGraph plans it behind its inputs 0, 1 and
// 2, and the refusal checks search messages for the literal "node 3", so a new index has to reach
// those strings too.
constexpr uint32_t tested = 3;
// Body words standing for the buffer offset of the case's piece.
constexpr uint32_t piecePlaceholder = 0xFFFFFFF0u;

// The shared record-test context at the node's size.
struct PointContext : CoreTestContext {
    PointContext() : CoreTestContext(nodeWidth, nodeHeight) {}
};

// Node 0: colour float, node 1: gray float, both of the node's size; node 2: 8-bit colour
// of 5 x 3 (read at the node's UVs).
PointContext contextWithInputs()
{
    // The seeds differ, so a record that picks the wrong input word renders another image and
    // fails the comparison instead of passing by luck.
    PointContext context;
    context.inputs.emplace(0, noise(nodeWidth, nodeHeight, StorageFormat::RGBAF32, 61));
    context.inputs.emplace(1, noise(nodeWidth, nodeHeight, StorageFormat::GrayF32, 62));
    // Neither 5 nor 3 matches the node's 16 x 8, so a case reading this input passes only if the
    // node resamples it the way atNodeSize does, or the kernel samples it as the node's call does.
    context.inputs.emplace(2, noise(5, 3, StorageFormat::RGBA8, 63));
    return context;
}

// The expected side of an input that the node has to resample itself. Tiling mode 3 wraps both
// axes, so the blend cases that use node 2 also fix the addressing: clamped edges would differ
// along the border texels.
NodeImage atNodeSize(const NodeImage& image)
{
    return *resampleToSize(image, nodeWidth, nodeHeight, SampleAddressing::fromTilingMode(3));
}

// The kernel call a record must amount to, given the context's inputs (already at the
// node's size where the node resamples them).
using Expected = std::function<void(PointContext& inputs, NodeImage& output)>;

// One record with the result it must give. Rows are written as aggregates, so the field order is
// part of every row. In recordCases the even kinds have gray storage and the odd ones colour.
struct RecordCase {
    const char* name;
    uint8_t kind;
    // Bits 2-3 hold the depth. In recordCases 0 gives Gray16 or RGBA8, and the values 1, 2 and 3
    // that occur give GrayF32 or RGBAF32, which the storage field states independently.
    uint8_t flagsA;
    uint8_t flagsB;
    // The words behind the record header, which pointGraph adds itself from kind, flagsA and
    // flagsB.
    std::vector<uint32_t> body;  // piecePlaceholder where the piece's offset goes
    std::vector<uint32_t> piece; // empty: none
    StorageFormat storage;
    // Results by function offset, handed to the context before the render. A body word of 16 with
    // {16, {0.8f, 0, 0, 0}} here makes that parameter evaluate to 0.8.
    std::map<uint32_t, Value4> functions;
    // Runs after the node's own render on the same context, so it reads the same input images the
    // node did.
    Expected expected;
};

// Rows pair raw record words with the settings written out by hand, so the two sides share no
// decoding code. A new layout variant needs its own row; the tests for cut records and for opaque
// alpha then pick it up as well.
std::vector<RecordCase> recordCases()
{
    const GradientKey black{0.0f, {0, 0, 0, 1}, 0.0f};
    return {
        {"gradient map, gray, packed keys", 0, 0, 0, {1, halves(2, 0), piecePlaceholder},
         {halves(6554, 13107), halves(65535, 65535)}, StorageFormat::Gray16, {},
         [](PointContext& c, NodeImage& out) {
             // A packed gray key is one word: position, then gray, both over 65535. 6554 gives
             // about 0.1 and 13107 exactly 0.2, which goes to r, g and b with alpha 1. The body
             // reads input 1, two keys, piece offset.
             GradientSettings s;
             s.keys = {{6554 / 65535.0f, {13107 / 65535.0f, 13107 / 65535.0f, 13107 / 65535.0f, 1}, 0},
                       {1.0f, {1, 1, 1, 1}, 0}};
             renderGradientMap(c.inputs.at(1), s, out);
         }},
        {"gradient map, colour float keys with midpoints, repeat, tail words", 1, 2 << 2, 0x08 | 0x10 | 1 << 5 | 0x80,
         {0, halves(2, 0), piecePlaceholder, halves(1, 2), halves(3, 4)},
         {bits(0.1f), bits(1), bits(0), bits(0), bits(1), bits(0.25f), bits(0.9f), bits(0), bits(0), bits(1), bits(0.5f),
          bits(0.5f)},
         StorageFormat::RGBAF32, {},
         [](PointContext& c, NodeImage& out) {
             // A float key takes six words: position, r, g, b, a, midpoint. The twelve words of
             // the piece are thus two keys, red at 0.1 and half-transparent blue at 0.9. The two
             // tail words have no counterpart in the settings but must still be read.
             GradientSettings s;
             s.keys = {{0.1f, {1, 0, 0, 1}, 0.25f}, {0.9f, {0, 0, 1, 0.5f}, 0.5f}};
             s.interpolation = GradientInterpolation::Smooth;
             s.repeat = true;
             renderGradientMap(c.inputs.at(0), s, out);
         }},
        {"gradient map, 8-bit colour packed keys, Hermite with smoothness, function", 1, 0x10, 2 << 5,
         {0, halves(3, 0), bits(0.7f), piecePlaceholder, 16},
         {halves(0, word(255, 0)), halves(word(0, 255), 32768), halves(word(0, 255), word(0, 128)),
          halves(65535, word(0, 0)), halves(word(255, 255), 0)},
         StorageFormat::RGBA8, {},
         [black](PointContext& c, NodeImage& out) {
             // These keys are three halves long: position, then r with g, then b with a. They
             // straddle word boundaries: the second key starts in the upper part of the second
             // word with 32768, about 0.5. Three keys fill nine halves, and the tenth, a 0, pads
             // the last word.
             GradientSettings s;
             s.keys = {{0.0f, {1, 0, 0, 1}, 0},
                       {32768 / 65535.0f, {0, 1, 0, 128 / 255.0f}, 0},
                       {1.0f, {0, 0, 1, 1}, 0}};
             // Interpolation sits in bits 5-6 of flagsB: 2 is Hermite here, while the smooth cases
             // hold 1. With Hermite the smoothness comes as a word before the piece offset, so
             // reading the offset one word early would take the bits of 0.7 for it.
             s.interpolation = GradientInterpolation::Hermite;
             s.smoothness = 0.7f;
             renderGradientMap(c.inputs.at(0), s, out);
             (void)black;
         }},
        {"gradient map, packed colour keys with i16 midpoints", 1, 0, 1 << 5, {0, halves(2, 0), piecePlaceholder},
         {halves(0, word(0, 0)), halves(word(0, 255), 0x8000), halves(65535, word(255, 255)),
          halves(word(255, 255), 16384)},
         StorageFormat::RGBA8, {},
         [](PointContext& c, NodeImage& out) {
             // With midpoints a packed colour key grows to four halves, the last one signed over
             // 32767. 0x8000 is -32768, which would give slightly less than -1, and the expected
             // setting is exactly -1. 16384 gives about 0.50002.
             GradientSettings s;
             s.keys = {{0.0f, {0, 0, 0, 1}, -1.0f}, {1.0f, {1, 1, 1, 1}, 16384 / 32767.0f}};
             s.interpolation = GradientInterpolation::Smooth;
             renderGradientMap(c.inputs.at(0), s, out);
         }},
        {"blend, multiply, straight, constant opacity, rectangle", 3, 1 << 2, 1 | 2 << 2 | 1 << 5 | 0x40,
         {word(3 << 4), 0, 2, bits(0.6f), halves(3277, 6554), halves(29491, 26214)}, {}, StorageFormat::RGBAF32, {},
         [](PointContext& c, NodeImage& out) {
             // The first body word holds the mode in the high four bits of its first byte: 3 is
             // multiply here, 8 divide and 0 copy in the other blend cases. Alpha handling is bits
             // 2-3 of flagsB, with 2 for straight and 3 for premultiplied.
             BlendSettings s;
             s.mode = BlendMode::Multiply;
             s.alpha = BlendAlpha::Straight;
             s.opacity = 0.6f;
             // Rectangle edges are halves over 32768, not over 65535 as gradient positions are:
             // 3277 gives about 0.1 and 29491 about 0.9. The wrong divisor would halve the
             // rectangle's coordinates.
             s.rectangle = BlendRectangle{3277 / 32768.0f, 6554 / 32768.0f, 29491 / 32768.0f, 26214 / 32768.0f};
             // The order of the two images follows the body words 0 and 2. Swapping them would
             // change which image is blended over the other.
             renderBlend(c.inputs.at(0), atNodeSize(c.inputs.at(2)), s, out);
         }},
        {"blend, gray, divide, opacity input and function, alpha blending off, tail words", 2, 0x01, 0x10 | 0x80,
         {word(8 << 4), 1, 0, halves(5, 6), halves(7, 8), 1, 32}, {}, StorageFormat::Gray16, {{32, {0.5f, 0, 0, 0}}},
         [](PointContext& c, NodeImage& out) {
             // Body order: mode, inputs 1 and 0, two tail words, opacity input 1, opacity function
             // 32. The tail words stand in the middle, so a parser that fails to step over them
             // takes halves(5, 6) for the opacity input.
             BlendSettings s;
             s.mode = BlendMode::Divide;
             s.alpha = BlendAlpha::IgnoreAlpha;
             // Function and mask are both present, and neither replaces the other: the 0.5 from
             // offset 32 goes in as the opacity and the image of node 1 beside it.
             s.opacity = 0.5f;
             s.opacityImage = &c.inputs.at(1);
             renderBlend(c.inputs.at(1), c.inputs.at(0), s, out);
         }},
        {"blend, premultiplied copy, default opacity, node function", 3, 0x10, 3 << 2 | 1 << 5, {word(0), 2, 0, 48}, {},
         StorageFormat::RGBA8, {},
         [](PointContext& c, NodeImage& out) {
             // Mode and opacity are left at the defaults of BlendSettings, so this row also shows
             // that mode 0 and an absent opacity mean those defaults. The last word, 48, is the
             // node function and changes no setting.
             BlendSettings s;
             s.alpha = BlendAlpha::Premultiplied;
             renderBlend(atNodeSize(c.inputs.at(2)), c.inputs.at(0), s, out);
         }},
        {"HSL, constant hue, saturation function, default lightness", 29, 1 << 2, 1 << 5 | 2 << 3,
         {0, bits(0.7f), 32}, {}, StorageFormat::RGBAF32, {{32, {0.2f, 0, 0, 0}}},
         [](PointContext& c, NodeImage& out) { renderHsl(c.inputs.at(0), {0.7f, 0.2f, 0.5f}, out); }},
        {"levels, colour, low function, byte outLow, unclamped", 31, 0x01 | 1 << 2, 1 << 1 | 3 << 3 | 1 << 5,
         {0, 16, bits(0.9f), bits(0.8f), bits(0.7f), bits(1.0f), bits(0.4f), bits(0.5f), bits(0.6f), bits(0.5f),
          word(255, 51, 0, 255), bits(1.0f), bits(0.9f), bits(0.8f), bits(1.0f)},
         {}, StorageFormat::RGBAF32, {{16, {0.1f, 0.2f, 0.0f, 0.0f}}},
         [](PointContext& c, NodeImage& out) {
             // The parameters follow the input word in the order low in, high in, mid, low out,
             // high out. Each has its own form: a single word 16 for the function, four floats for
             // a constant, and one word for the byte constant.
             LevelsSettings s;
             s.inLow = {0.1f, 0.2f, 0.0f, 0.0f};
             s.inHigh = {0.9f, 0.8f, 0.7f, 1.0f};
             s.inMid = {0.4f, 0.5f, 0.6f, 0.5f};
             // Four bytes over 255: word(255, 51, 0, 255) gives 1, 0.2, 0, 1.
             s.outLow = {1.0f, 0.2f, 0.0f, 1.0f};
             s.outHigh = {1.0f, 0.9f, 0.8f, 1.0f};
             s.clamp = false;
             renderLevels(c.inputs.at(0), s, out);
         }},
        {"levels, gray, written defaults, high function, clamped", 30, 0, 0x01 | 0x80, {1, bits(0.0f), 16}, {},
         StorageFormat::Gray16, {{16, {0.75f, 0, 0, 0}}},
         [](PointContext& c, NodeImage& out) {
             LevelsSettings s;
             // The gray function value 0.75 is spread over r, g and b, with alpha 1. The other
             // settings stay untouched, so the low value written as 0.0 in the record has to equal
             // the default.
             s.inHigh = {0.75f, 0.75f, 0.75f, 1.0f};
             renderLevels(c.inputs.at(1), s, out);
         }},
        {"dynamic gradient, column, repeat, constant coordinate", 39, 0, 1 << 3 | 0x10 | 1 << 6, {1, 2, bits(0.3f)},
         {}, StorageFormat::RGBA8, {},
         [](PointContext& c, NodeImage& out) { renderDynamicGradient(c.inputs.at(1), c.inputs.at(2), {true, true, 0.3f}, out); }},
        {"dynamic gradient, gray, coordinate function", 38, 3 << 2, 0x20, {0, 2, 16}, {}, StorageFormat::GrayF32,
         {{16, {0.8f, 0, 0, 0}}},
         [](PointContext& c, NodeImage& out) { renderDynamicGradient(c.inputs.at(0), c.inputs.at(2), {false, false, 0.8f}, out); }},
        {"curve, gray, repeat", 44, 2 << 2, 1 << 6, {1, 2, piecePlaceholder},
         {2, bits(0.1f), bits(0.2f), bits(0.0f), bits(0.2f), bits(0.4f), bits(0.5f), bits(0.9f), bits(0.7f), bits(0.6f),
          bits(0.9f), bits(1.0f), bits(0.7f)},
         StorageFormat::GrayF32, {},
         [](PointContext& c, NodeImage& out) {
             // The piece starts with the channel's key count, 2, followed by six floats for each
             // key in the order the settings hold them. The 2 in the body is the total over the
             // channels, which for a gray curve is the single luminance channel.
             CurveSettings s;
             s.luminance = {{0.1f, 0.2f, 0.0f, 0.2f, 0.4f, 0.5f}, {0.9f, 0.7f, 0.6f, 0.9f, 1.0f, 0.7f}};
             s.repeat = true;
             renderCurve(&c.inputs.at(1), s, out);
         }},
        {"curve, colour, five channels", 45, 1 << 2, 0, {0, 3, piecePlaceholder},
         {1, bits(0.5f), bits(0.4f), bits(0.4f), bits(0.4f), bits(0.6f), bits(0.4f), 0, 2, bits(0.0f), bits(1.0f),
          bits(0.0f), bits(1.0f), bits(0.3f), bits(1.0f), bits(1.0f), bits(0.0f), bits(0.7f), bits(0.0f), bits(1.0f),
          bits(0.0f), 0, 0},
         StorageFormat::RGBAF32, {},
         [](PointContext& c, NodeImage& out) {
             // A colour piece lists luminance and then channels 0 to 3, each as a count followed
             // by its keys. The counts here are 1, 0, 2, 0, 0 and add up to the body's 3. An empty
             // channel still takes its count word, so the key data of channel 1 starts two words
             // after the luminance key.
             CurveSettings s;
             s.luminance = {{0.5f, 0.4f, 0.4f, 0.4f, 0.6f, 0.4f}};
             s.channel[1] = {{0.0f, 1.0f, 0.0f, 1.0f, 0.3f, 1.0f}, {1.0f, 0.0f, 0.7f, 0.0f, 1.0f, 0.0f}};
             renderCurve(&c.inputs.at(0), s, out);
         }},
        {"curve, exposed, reads no input", 45, 0, 1 << 5, {0, 1, piecePlaceholder},
         {0, 0, 0, 0, 1, bits(0.2f), bits(1.0f), bits(0.0f), bits(1.0f), bits(0.4f), bits(1.0f)},
         StorageFormat::RGBA8, {},
         [](PointContext&, NodeImage& out) {
             // Four zero counts precede the one key, which therefore belongs to channel 3. The
             // body still carries an input word, yet the kernel gets a null image because an
             // exposed curve is drawn without one.
             CurveSettings s;
             s.channel[3] = {{0.2f, 1.0f, 0.0f, 1.0f, 0.4f, 1.0f}};
             s.expose = true;
             renderCurve(nullptr, s, out);
         }},
    };
}

// Node 3 (16 x 8) reads nodes 0, 1 and 2; native code of four 16-byte functions. The case's
// piece goes behind the buffer and the body's placeholder receives its offset.
std::unique_ptr<BuiltGraph> pointGraph(const RecordCase& c, std::size_t dropLastWords = 0)
{
    // The order below matters. The piece is appended first because its offset has to be known
    // before the record can be written, and the record is put in last, with its placeholder
    // already resolved.
    LinkedBufferPlan plan;
    const auto node = [](uint8_t kind, uint8_t sizeByte, std::vector<uint32_t> dependencies) {
        NodePlan plan;
        plan.kind = kind;
        plan.sizeByte = sizeByte;
        plan.dependencies = std::move(dependencies);
        return plan;
    };
    // The tested node lists the three inputs as dependencies, so the input words 0, 1 and 2 in the
    // case bodies name nodes it may read. Kind 13 stands for the colour inputs and 12 for the gray
    // one.
    plan.nodes = {node(13, 0x43, {}), node(12, 0x43, {}), node(13, 0x21, {}), node(c.kind, 0x43, {0, 1, 2})};
    plan.outputs = {OutputPlan{1, 0, 0, QuelmValueType_Image, tested}};
    // 64 bytes give function starts at 0, 16, 32 and 48, so the function words used in the bodies
    // lie inside the code. The values come from the context's functionValues.
    plan.code.assign(64, 0xC3);
    BuiltLinkedBuffer buffer = buildLinkedBuffer(plan);
    // A case without a piece has no placeholder in its body, so the 0 is not written anywhere.
    const uint32_t pieceOffset = c.piece.empty() ? 0 : appendWords(buffer, c.piece);
    std::vector<uint32_t> record = {recordHeader(c.kind, 0x43, c.flagsA, c.flagsB)};
    for (uint32_t w : c.body)
        record.push_back(w == piecePlaceholder ? pieceOffset : w);
    // The count is unsigned and must not exceed the record's length, header included, or the
    // subtraction wraps to a huge size. Cutting happens after the offset is filled in, so what
    // remains is exactly the start of a sound record.
    record.resize(record.size() - dropLastWords);
    replaceRecord(buffer, tested, record);
    return parse(buffer);
}

// Error text and end position are handed out whether or not a node came back. The position says
// something about the layout only when parsing succeeded.
std::unique_ptr<EngineNode> parsePoint(const LinkedGraph& graph, std::string& error, uint32_t& end)
{
    RecordReader reader(graph, tested);
    std::unique_ptr<EngineNode> node = parsePointNode(reader);
    error = reader.error();
    end = reader.position();
    return node;
}

// The graph builds and its point record is refused with a message naming the node.
void expectRefused(const BuiltGraph& built)
{
    // The buffer as a whole must still parse. Otherwise the refusal would come from the graph
    // parser, and the point parser would go untested.
    ASSERT_TRUE(built.error.ok()) << built.error.message;
    std::string error;
    uint32_t end = 0;
    EXPECT_FALSE(parsePoint(built.graph, error, end));
    EXPECT_NE(error.find("node 3"), std::string::npos) << error;
}

// Parses a record, renders it through the node, then calls the kernel directly with the
// hand-written settings and compares the two images.
TEST(PointNodes, RecordsReachTheirKernels)
{
    for (const RecordCase& c : recordCases()) {
        SCOPED_TRACE(c.name);
        const auto built = pointGraph(c);
        ASSERT_TRUE(built->error.ok()) << built->error.message;
        std::string error;
        uint32_t end = 0;
        const auto node = parsePoint(built->graph, error, end);
        ASSERT_TRUE(node) << error;
        // The record is the last thing in the buffer, so the reader's position after a complete
        // read equals the buffer size. Trailing words the parser ignores leave it short and show
        // up here, even when the rendered image is right.
        EXPECT_EQ(end, built->graph.bytes.size()) << "the record was not read to its end";
        EXPECT_EQ(node->header().storage(), c.storage);

        PointContext context = contextWithInputs();
        context.functionValues = c.functions;
        const EngineError rendered = node->render(context);
        ASSERT_TRUE(rendered.ok()) << rendered.message;
        // The expected image has the same storage as the node's output, so both go through the
        // same quantisation and can be compared exactly, without a tolerance.
        NodeImage expected = *NodeImage::create(nodeWidth, nodeHeight, c.storage);
        c.expected(context, expected);
        EXPECT_TRUE(sameImage(*context.output, expected));
    }
}

// The node of a record case, parsed, beside the graph it was read from; the node is null (and
// a failure noted) when it cannot be had.
struct ParsedCase {
    // Declared before the node so that it is destroyed after it: members go in reverse order. Held
    // by pointer, the graph also keeps its address when a ParsedCase is moved.
    std::unique_ptr<BuiltGraph> built;
    std::unique_ptr<EngineNode> node;
};

// Notes failures with ADD_FAILURE because the fatal ASSERT macros need a function returning void.
// Callers have to check the node before using it.
ParsedCase parsedCase(const RecordCase& c)
{
    ParsedCase parsed{pointGraph(c), nullptr};
    if (!parsed.built->error.ok()) {
        ADD_FAILURE() << parsed.built->error.message;
        return parsed;
    }
    std::string error;
    uint32_t end = 0;
    parsed.node = parsePoint(parsed.built->graph, error, end);
    if (!parsed.node)
        ADD_FAILURE() << error;
    return parsed;
}

// Every alpha of an image, read as floats, is exactly 1 (an image without alpha has none).
bool alphaOpaque(const NodeImage& image)
{
    if (!image.isColor())
        return true;
    // Exporting to RGBA floats lets one loop serve the different storage formats. Alphas are then
    // at 3, 7, 11 and so on, up to 511 for a 16 x 8 image.
    std::vector<float> texels(std::size_t{image.width()} * image.height() * 4);
    std::string error;
    // A failed export counts as not opaque. For an output that fails the test, and for an input it
    // merely keeps the node from relying on its alpha.
    if (!exportImage(image, QuelmPixelFormat_RGBA32F, QUELM_CHANNEL_ORDER_RGBA, texels.data(), error))
        return false;
    for (std::size_t i = 3; i < texels.size(); i += 4)
        if (texels[i] != 1.0f)
            return false;
    return true;
}

// Alpha 1 everywhere in the colour images of 8-bit or float channels.
void makeOpaque(NodeImage& image)
{
    // The colour test in the loop condition leaves gray images untouched, since they store no
    // alpha.
    for (uint32_t y = 0; y < image.height() && image.isColor(); ++y) {
        if (image.format() == StorageFormat::RGBA8)
            for (uint32_t x = 0; x < image.width(); ++x)
                image.row(y)[x * 4 + 3] = 255;
        else if (image.format() == StorageFormat::RGBAF32)
            for (uint32_t x = 0; x < image.width(); ++x)
                reinterpret_cast<float*>(image.row(y))[x * 4 + 3] = 1.0f;
    }
}

TEST(PointNodes, AnAlphaKnownOpaqueBeforeTheRenderIsOpaqueInIt)
{
    // Over the record cases, with the inputs as they are and made opaque: a node that says,
    // from its settings and its inputs, that its alpha is opaque renders it so.
    std::size_t known = 0;
    // The second pass is what lets nodes qualify whose opacity depends on their inputs. In the
    // first pass the noise alphas normally leave that to nodes whose settings alone decide.
    for (const bool opaqueInputs : {false, true})
        for (const RecordCase& c : recordCases()) {
            SCOPED_TRACE(testing::Message() << c.name << (opaqueInputs ? ", opaque inputs" : ""));
            const ParsedCase parsed = parsedCase(c);
            ASSERT_TRUE(parsed.node);
            const EngineNode* node = parsed.node.get();
            PointContext context = contextWithInputs();
            if (opaqueInputs)
                for (auto& [index, image] : context.inputs)
                    makeOpaque(image);
            context.functionValues = c.functions;
            // The answer a node gets about an input before rendering. An index with no image in
            // the context is reported as not opaque.
            const auto inputOpaque = [&](uint32_t input) {
                const auto found = context.inputs.find(input);
                return found != context.inputs.end() && alphaOpaque(found->second);
            };
            // A node that answers no makes no promise, so its output is not examined. Only a wrong
            // yes can fail here.
            if (!node->opaqueAlpha(inputOpaque))
                continue;
            ++known;
            ASSERT_TRUE(node->render(context).ok());
            EXPECT_TRUE(alphaOpaque(*context.output));
        }
    // The lower bound keeps the test from passing with no case examined, as it would if
    // opaqueAlpha returned false throughout.
    EXPECT_GE(known, 2u) << "a gradient map of opaque keys and HSL of an opaque input";
}

// Drops one word from each case. The last word may be a plain parameter, a piece offset, a
// function offset or a tail word, and its loss has to be noticed in each of these roles.
TEST(PointNodes, RecordsCutShortAreRefused)
{
    for (const RecordCase& c : recordCases()) {
        SCOPED_TRACE(c.name);
        expectRefused(*pointGraph(c, 1));
    }
}

// Pieces whose counts do not match the record: more gradient keys than the piece holds,
// curve channels whose counts do not add up to the record's total (either way).
TEST(PointNodes, DamagedPiecesAreRefused)
{
    // Carries its own name because the record's name is left empty in these rows.
    struct Row {
        const char* name;
        RecordCase record;
    };
    // Fills the last field of the record. Parsing is expected to fail, so it is not called.
    const auto noKernel = [](PointContext&, NodeImage&) {};
    // 60000 gradient keys face a piece of one word. In the two count mismatches the piece is long
    // enough for the keys it announces, so the refusal must come from comparing 2 with 1 and 1
    // with 2. At 24 bytes a key, 0x7FFFFFFF keys need about 51 GB, a size that does not fit in 32
    // bits.
    const Row rows[] = {
        {"gradient keys past the buffer",
         {"", 0, 0, 0, {1, halves(60000, 0), piecePlaceholder}, {halves(0, 0)}, StorageFormat::Gray16, {}, noKernel}},
        {"curve channel above the total",
         {"", 44, 0, 0, {1, 1, piecePlaceholder}, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, StorageFormat::Gray16, {},
          noKernel}},
        {"curve channels below the total",
         {"", 45, 0, 0, {0, 2, piecePlaceholder}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
          StorageFormat::RGBA8, {}, noKernel}},
        {"curve total beyond any piece",
         {"", 44, 0, 0, {1, 0x7FFFFFFF, piecePlaceholder}, {0}, StorageFormat::Gray16, {}, noKernel}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectRefused(*pointGraph(row.record));
    }
}

// These records are sound and parse. The error has to come from the render, once the node asks for
// what it cannot have.
TEST(PointNodes, MissingInputsAndPathMasksAreErrorsNamingTheNode)
{
    const auto noKernel = [](PointContext&, NodeImage&) {};
    // Levels reads node 1, which the loop removes from the context. The blend's two images, 0 and
    // 2, stay in place, so a missing image cannot be the reason for its failure and the mask must
    // be.
    const RecordCase cases[] = {
        {"levels without its input image", 30, 0, 0x01, {1, bits(0.0f), bits(1.0f)}, {}, StorageFormat::Gray16, {},
         noKernel},
        {"blend mask from a path input", 3, 0, 3 | 1 << 5, {word(0), 0, 2, 16}, {}, StorageFormat::RGBA8, {}, noKernel},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedCase parsed = parsedCase(c);
        ASSERT_TRUE(parsed.node);
        const EngineNode* node = parsed.node.get();
        PointContext context = contextWithInputs();
        context.inputs.erase(1);
        const EngineError rendered = node->render(context);
        EXPECT_FALSE(rendered.ok());
        EXPECT_NE(rendered.message.find("node 3"), std::string::npos) << rendered.message;
        // A failed render must leave the output unset, so nothing half-drawn can be taken for a
        // result.
        EXPECT_FALSE(context.output);
    }
}

} // namespace
} // namespace QuelmEngineTest::PointNodeRecords
