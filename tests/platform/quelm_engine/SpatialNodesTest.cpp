// Records of the transformation, blur, warp, emboss, sharpen and normal kinds: each layout
// is read to its last byte, its values reach the kernel (the node renders exactly what the
// kernel renders with the expected settings), and a record cut short is refused.
#include "tests/platform/quelm_engine/CoreTestContext.h"
#include "tests/platform/quelm_engine/FunctionTestSupport.h"
#include "tests/platform/quelm_engine/RecordTestImages.h"

#include "platform/quelm_engine/src/kernels/spatial/Blur.h"
#include "platform/quelm_engine/src/kernels/spatial/DirectionalBlur.h"
#include "platform/quelm_engine/src/kernels/spatial/DirectionalWarp.h"
#include "platform/quelm_engine/src/kernels/spatial/Emboss.h"
#include "platform/quelm_engine/src/kernels/spatial/MotionBlur.h"
#include "platform/quelm_engine/src/kernels/spatial/NormalMap.h"
#include "platform/quelm_engine/src/kernels/spatial/Sharpen.h"
#include "platform/quelm_engine/src/kernels/spatial/Transform2d.h"
#include "platform/quelm_engine/src/kernels/spatial/Warp.h"
#include "platform/quelm_engine/src/nodes/NodeParsers.h"
#include "platform/quelm_engine/src/nodes/NodeRenderContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Vornik::QuelmCpu;

namespace QuelmEngineTest::SpatialNodeRecords {
namespace {

using namespace FunctionSupport;

constexpr uint32_t nodeWidth = 16;
constexpr uint32_t nodeHeight = 8;

// The shared record-test context at the node's size.
struct SpatialContext : CoreTestContext {
    SpatialContext() : CoreTestContext(nodeWidth, nodeHeight) {}
};

// Node 2 (16 x 8) reads nodes 0 and 1; native code of four 16-byte functions.
std::unique_ptr<BuiltGraph> spatialGraph(uint8_t kind, const std::vector<uint32_t>& record)
{
    LinkedBufferPlan plan;
    plan.nodes = {NodePlan{13, 0x43, {}}, NodePlan{12, 0x43, {}}, NodePlan{kind, 0x43, {0, 1}}};
    plan.outputs = {OutputPlan{1, 0, 0, QuelmValueType_Image, 2}};
    plan.code.assign(64, 0xC3);
    BuiltLinkedBuffer buffer = buildLinkedBuffer(plan);
    replaceRecord(buffer, 2, record);
    return parse(buffer);
}

std::unique_ptr<EngineNode> parseSpatial(const LinkedGraph& graph, std::string& error, uint32_t& end)
{
    RecordReader reader(graph, 2);
    const uint8_t kind = reader.kind();
    std::unique_ptr<EngineNode> node =
        (kind == 14 || kind == 15 || kind == 16 || kind == 17 || kind == 24 || kind == 25 || kind == 37)
        ? parseWarpNode(reader)
        : parseFilterNode(reader);
    error = reader.error();
    end = reader.position();
    return node;
}

SpatialFrame frameOf(uint32_t tiling, double cx = 1.0, double cy = 1.0)
{
    return {SampleAddressing::fromTilingMode(tiling), cx, cy};
}

// The kernel call a record must amount to, on node 0 (input) and node 1 (second input).
using Expected = std::function<void(const NodeImage& input, const NodeImage& second, NodeImage& output)>;

struct RecordCase {
    const char* name;
    uint8_t kind;
    uint8_t flagsA;
    uint8_t flagsB;
    std::vector<uint32_t> body;
    StorageFormat storage;
    uint32_t tiling;
    std::map<uint32_t, Value4> functions;
    Expected expected;
};

std::vector<RecordCase> recordCases()
{
    const float half = 0.5f;
    return {
        {"blur, gray float, pair and constant radius", 20, 0x01 | 3 << 3, 0x02 | 0x08,
            {0, bits(half), bits(1.0f), bits(12.0f)}, StorageFormat::GrayF32, 3, {},
            [](const NodeImage& in, const NodeImage&, NodeImage& out) {
                renderBlur(in, out, {12.0, frameOf(3, 0.5, 1.0)});
            }},
        {"blur, colour 8-bit, node function and radius function", 21, 1 << 3, 0x04 | 0x10, {0, 32, 16},
            StorageFormat::RGBA8, 1, {{16, {20.0f, 0, 0, 0}}},
            [](const NodeImage& in, const NodeImage&, NodeImage& out) {
                renderBlur(in, out, {20.0, frameOf(1)});
            }},
        {"blur, default radius", 21, 2 << 3, 0x01, {0}, StorageFormat::RGBAF32, 2, {},
            [](const NodeImage& in, const NodeImage&, NodeImage& out) {
                renderBlur(in, out, {10.0, frameOf(2)});
            }},
        {"directional blur, tail words, pair function, angle function", 23, 0x02 | 0x04 | 2 << 3, 1 << 6 | 0x10 | 0x08,
            {0, halves(1, 2), halves(3, 4), 48, bits(30.0f), 16}, StorageFormat::RGBAF32, 2,
            {{48, {1.0f, 0.5f, 0, 0}}, {16, {0.125f, 0, 0, 0}}},
            [](const NodeImage& in, const NodeImage&, NodeImage& out) {
                renderDirectionalBlur(in, out, {30.0, 0.125, frameOf(2, 1.0, 0.5)});
            }},
        {"motion blur with a length input", 19, 3 << 3, 0x01 | 0x02 | 0x08 | 1 << 5,
            {0, 1, 32, bits(40.0f), bits(0.3f)}, StorageFormat::RGBAF32, 3, {},
            [](const NodeImage& in, const NodeImage& second, NodeImage& out) {
                renderMotionBlur(in, &second, out, {40.0, 0.3f, frameOf(3)});
            }},
        {"sharpen, gray 16-bit, keep-alpha constant", 26, 0, 1 << 1 | 1 << 5,
            {1, 0, bits(2.0f), bits(1.0f), bits(1.5f)}, StorageFormat::Gray16, 0, {},
            [](const NodeImage& in, const NodeImage&, NodeImage& out) {
                renderSharpen(in, out, {1.5, true, frameOf(0, 2.0, 1.0)});
            }},
        {"sharpen, colour, keep-alpha function", 27, 3 | 1 << 2, 1 << 1, {2, 0, bits(-0.5f), 16},
            StorageFormat::RGBAF32, 3, {{16, {1.0f, 0, 0, 0}}},
            [](const NodeImage& in, const NodeImage&, NodeImage& out) {
                renderSharpen(in, out, {-0.5, true, frameOf(3)});
            }},
        {"transformation, automatic level, matrix and offset words, byte matte", 5, 1 << 3, 0x02 | 1 << 2 | 3 << 5,
            {word(31 | 1 << 5, 2), 0, bits(0.5f), bits(0.25f), bits(-0.25f), bits(1.5f), bits(0.1f), bits(-0.2f),
                word(255, 51, 0, 255)},
            StorageFormat::RGBAF32, 0, {},
            [](const NodeImage& in, const NodeImage&, NodeImage& out) {
                Transform2dSettings s;
                s.matrix = {0.5, 0.25, -0.25, 1.5};
                s.offset = {0.1f, -0.2f};
                s.matte = {1.0f, 0.2f, 0.0f, 1.0f};
                ASSERT_TRUE(renderTransform2d(in, out, s).ok());
            }},
        {"transformation, gray, manual level, nearest, half-float matrix and offset", 4, 0x01 | 3 << 1 | 2 << 3,
            3 << 2 | 1 << 5,
            {word(2 | 4 << 5), 0, halves(1, 2), halves(3, 4), halves(0x3800, 0x3400), halves(0xB800, 0x3C00),
                halves(0x3400, 0xB400), bits(0.75f)},
            StorageFormat::GrayF32, 3, {},
            [](const NodeImage& in, const NodeImage&, NodeImage& out) {
                Transform2dSettings s;
                s.matrix = {0.5, 0.25, -0.5, 1.0};
                s.offset = {0.25, -0.25};
                s.filter = SampleFilter::Nearest;
                s.manualMipLevel = 2.0;
                s.matte = {0.75f, 0.75f, 0.75f, 1.0f};
                s.frame = frameOf(3);
                ASSERT_TRUE(renderTransform2d(in, out, s).ok());
            }},
        {"transformation, level function and defaults", 5, 0, 0, {word(30), 0, 48}, StorageFormat::RGBA8, 0,
            {{48, {1.0f, 0, 0, 0}}},
            [](const NodeImage& in, const NodeImage&, NodeImage& out) {
                Transform2dSettings s;
                s.filter = SampleFilter::Nearest;
                s.manualMipLevel = 1.0;
                ASSERT_TRUE(renderTransform2d(in, out, s).ok());
            }},
        {"warp, nearest, tail words, pair and four words", 15, 3 | 1 << 2 | 0x10, 0x01 | 1 << 4 | 0x40 | 0x80,
            {1, 0, 1, 32, halves(1, 2), halves(3, 4), bits(1.0f), bits(0.5f), 7, 8, bits(2.0f)}, StorageFormat::RGBAF32,
            3, {},
            [](const NodeImage& in, const NodeImage& second, NodeImage& out) {
                renderWarp(in, second, out, {2.0, SampleFilter::Nearest, frameOf(3, 1.0, 0.5)});
            }},
        {"warp, filter function, default intensity", 14, 1 | 3 << 2, 0, {2, 0, 1, 16}, StorageFormat::GrayF32, 1,
            {{16, {0.0f, 0, 0, 0}}},
            [](const NodeImage& in, const NodeImage& second, NodeImage& out) {
                renderWarp(in, second, out, {1.0, SampleFilter::Bilinear, frameOf(1)});
            }},
        {"emboss, colour, byte highlight, angle function", 17, 1, 0,
            {0x6C, 0, 1, bits(8.0f), 16, word(255, 204, 102, 255)}, StorageFormat::RGBA8, 1, {{16, {0.375f, 0, 0, 0}}},
            [](const NodeImage& in, const NodeImage& second, NodeImage& out) {
                renderEmboss(in, &second, out, {8.0, 0.375, {1.0f, 0.8f, 0.4f, 1.0f}, {0, 0, 0, 0}, frameOf(1)});
            }},
        {"emboss, gray, constant colours", 16, 2 | 2 << 2, 0,
            {0x55, 0, 1, bits(3.0f), bits(0.6f), bits(0.9f), bits(0.2f)}, StorageFormat::GrayF32, 2, {},
            [](const NodeImage& in, const NodeImage& second, NodeImage& out) {
                renderEmboss(in, &second, out, {3.0, 0.6f, {0.9f, 0.9f, 0.9f, 1}, {0.2f, 0.2f, 0.2f, 1}, frameOf(2)});
            }},
        {"directional warp, filter function, offset", 25, 3 | 1 << 2, 0x01,
            {0x06, 0, 1, bits(5.0f), bits(0.6f), 16, bits(0.25f)}, StorageFormat::RGBAF32, 3, {{16, {1.0f, 0, 0, 0}}},
            [](const NodeImage& in, const NodeImage& second, NodeImage& out) {
                renderDirectionalWarp(in, &second, out, {5.0, 0.6f, 0.25f, SampleFilter::Nearest, frameOf(3)});
            }},
        {"directional warp, intensity function, pair, four words", 24, 0, 0x04 | 1 << 4 | 0x40,
            {0, 0, 1, bits(0.5f), bits(1.0f), 5, 6, 32}, StorageFormat::Gray16, 0, {{32, {12.0f, 0, 0, 0}}},
            [](const NodeImage& in, const NodeImage& second, NodeImage& out) {
                renderDirectionalWarp(in, &second, out, {12.0, 0.0, 0.0, SampleFilter::Bilinear, frameOf(0, 0.5, 1.0)});
            }},
        {"normal, OpenGL, height in alpha, pair", 37, 3 | 1 << 2, 2 | 1 << 2 | 1 << 4,
            {1, 0, bits(1.0f), bits(2.0f), bits(3.0f)}, StorageFormat::RGBAF32, 3, {},
            [](const NodeImage& in, const NodeImage&, NodeImage& out) {
                renderNormalMap(in, out, {3.0, true, true, frameOf(3, 1.0, 2.0)});
            }},
        {"normal, functions, default intensity", 37, 0, 3 | 0x40, {2, 0, halves(9, 9), halves(9, 9), 16, 32},
            StorageFormat::RGBA8, 0, {{16, {0.0f, 0, 0, 0}}, {32, {1.0f, 0, 0, 0}}},
            [](const NodeImage& in, const NodeImage&, NodeImage& out) {
                renderNormalMap(in, out, {1.0, false, true, frameOf(0)});
            }},
    };
}

TEST(SpatialNodes, RecordsReachTheirKernels)
{
    for (const RecordCase& c : recordCases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> record = {recordHeader(c.kind, 0x43, c.flagsA, c.flagsB)};
        record.insert(record.end(), c.body.begin(), c.body.end());
        const auto built = spatialGraph(c.kind, record);
        ASSERT_TRUE(built->error.ok()) << built->error.message;
        std::string error;
        uint32_t end = 0;
        const auto node = parseSpatial(built->graph, error, end);
        ASSERT_TRUE(node) << error;
        EXPECT_EQ(end, built->graph.bytes.size()) << "the record was not read to its end";
        EXPECT_EQ(node->header().storage(), c.storage);
        EXPECT_EQ(node->header().tiling, c.tiling);

        SpatialContext context;
        context.inputs.emplace(0, noise(nodeWidth, nodeHeight, c.storage, 51));
        context.inputs.emplace(1, noise(nodeWidth, nodeHeight, StorageFormat::GrayF32, 52));
        context.functionValues = c.functions;
        const EngineError rendered = node->render(context);
        ASSERT_TRUE(rendered.ok()) << rendered.message;
        NodeImage expected = *NodeImage::create(nodeWidth, nodeHeight, c.storage);
        c.expected(context.inputs.at(0), context.inputs.at(1), expected);
        EXPECT_TRUE(sameImage(*context.output, expected));
    }
}

TEST(SpatialNodes, RecordsCutShortAreRefused)
{
    for (const RecordCase& c : recordCases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> record = {recordHeader(c.kind, 0x43, c.flagsA, c.flagsB)};
        record.insert(record.end(), c.body.begin(), c.body.end() - 1);
        const auto built = spatialGraph(c.kind, record);
        ASSERT_TRUE(built->error.ok()) << built->error.message;
        std::string error;
        uint32_t end = 0;
        EXPECT_FALSE(parseSpatial(built->graph, error, end));
        EXPECT_NE(error.find("node 2"), std::string::npos) << error;
    }
}

TEST(SpatialNodes, ReferencesOutsideTheNodesInputsAreRefused)
{
    // Blur reading node 1 is fine; node 3 does not exist among its dependencies.
    for (uint32_t referenced : {1u, 3u}) {
        const auto built = spatialGraph(20, {recordHeader(20, 0x43, 0, 0), referenced});
        std::string error;
        uint32_t end = 0;
        EXPECT_EQ(parseSpatial(built->graph, error, end) != nullptr, referenced == 1) << error;
    }
}

TEST(SpatialNodes, MissingInputImageIsAnErrorNamingTheNode)
{
    const auto built = spatialGraph(21, {recordHeader(21, 0x43, 0, 0), 0});
    std::string error;
    uint32_t end = 0;
    const auto node = parseSpatial(built->graph, error, end);
    ASSERT_TRUE(node) << error;
    SpatialContext context;
    const EngineError rendered = node->render(context);
    EXPECT_FALSE(rendered.ok());
    EXPECT_NE(rendered.message.find("node 2"), std::string::npos) << rendered.message;
    EXPECT_FALSE(context.output);
}

} // namespace
} // namespace QuelmEngineTest::SpatialNodeRecords
