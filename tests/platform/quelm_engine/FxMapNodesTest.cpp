// FX-map records (kinds 8/9): the node record and its tree of pieces read through the real
// function runtime (native quadrant code writing every slot, the 64-byte constant block),
// and damaged trees refused while the handle is made.
#include "tests/platform/quelm_engine/CoreTestContext.h"
#include "tests/platform/quelm_engine/FunctionTestSupport.h"

#include "platform/quelm_engine/src/native/FunctionRuntime.h"
#include "platform/quelm_engine/src/nodes/NodeParsers.h"
#include "platform/quelm_engine/src/nodes/NodeRenderContext.h"

#include <quelm/QuelmProgramTokens.h>

#include <gtest/gtest.h>

using namespace Vornik::QuelmCpu;

namespace QuelmEngineTest::FxMapNodeTests {
namespace {

using namespace FunctionSupport;

constexpr uint32_t side = 16;

// The shared record-test context with the graph's runtime and master block.
struct FxMapContext : CoreTestContext {
    FxMapContext(FunctionRuntime& runtime, const LinkedGraph& graph)
        : CoreTestContext(side, side, runtime, graph.parameterWords())
    {
    }
};

// Quadrant code: colour ($number, 1, 1, 1), size (1, 1), everything else 0 (as the call
// starts). Built-in constant 5 of record A is 1.0; $number is class-0 word 10.
std::vector<uint8_t> numberCode()
{
    CodeWriter code(3);
    code.fromA(32 + 16 * 5);
    for (uint8_t slot : {1, 2, 3, 8, 9})
        code.toOutput(slot);
    code.slotBase().fromRax(4 * 10).toOutput(0).ret();
    return code.bytes;
}

// Pattern flags: shape class 1, one child slot 8.
constexpr uint8_t shapeLeaf = 1 | 8;
constexpr uint8_t shapeWithFour = 1;

// A colour FX-map (node 1, 16 x 16, RGBAF32, tiling both) over node 0; the record words
// after the header are given, the tree pieces are appended by the builder function, which
// receives the buffer and returns the root offset.
struct FxGraph {
    std::unique_ptr<BuiltGraph> built;
};

template <class TreeBuilder>
FxGraph fxGraph(std::vector<uint32_t> dependencies, TreeBuilder tree, std::vector<uint32_t> recordTail,
                uint8_t flagsB = 0x03, uint8_t bodyFlags = 0)
{
    LinkedBufferPlan plan;
    plan.nodes = {NodePlan{13, 0x44, {}, 0, 0, {}}, NodePlan{9, 0x44, dependencies, 0, 0, {}}};
    plan.outputs = {OutputPlan{1, 0, 0, QuelmValueType_Image, 1}};
    plan.code = numberCode();
    BuiltLinkedBuffer buffer = buildLinkedBuffer(plan);
    const uint32_t root = tree(buffer);
    std::vector<uint32_t> record = {recordHeader(9, 0x44, 0x08, flagsB), bodyFlags, root};
    record.insert(record.end(), recordTail.begin(), recordTail.end());
    replaceRecord(buffer, 1, record);
    FxGraph out;
    out.built = parse(buffer);
    return out;
}

std::unique_ptr<EngineNode> parseFx(const LinkedGraph& graph, std::string& error)
{
    RecordReader reader(graph, 1);
    std::unique_ptr<EngineNode> node = parseFxMapNode(reader);
    error = reader.error();
    return node;
}

// Node 1 of a graph parsed, with the graph's runtime and a render context over both; the
// node is null after a test failure.
struct FxRender {
    std::unique_ptr<EngineNode> node;
    std::unique_ptr<FunctionRuntime> runtime;
    std::unique_ptr<FxMapContext> context;
};

FxRender prepareFx(const LinkedGraph& graph)
{
    FxRender fx;
    std::string error;
    fx.node = parseFx(graph, error);
    EXPECT_TRUE(fx.node) << error;
    const EngineError created = FunctionRuntime::create(graph, fx.runtime);
    EXPECT_TRUE(created.ok()) << created.message;
    if (!created.ok())
        fx.node.reset();
    else
        fx.context = std::make_unique<FxMapContext>(*fx.runtime, graph);
    return fx;
}

// Root quadrant with the number code and four children, all the same leaf.
uint32_t twoLevels(BuiltLinkedBuffer& buffer)
{
    const uint32_t leaf = appendWords(buffer, {word(8, 0, shapeLeaf, 0), 0, 0});
    return appendWords(buffer, {word(8, 0, shapeWithFour, 0), 0, leaf, leaf, leaf, leaf});
}

TEST(FxMapNode, NativeQuadrantCodeDrawsEverySubQuadrant)
{
    // The root's square adds (0, 1, 1, 1) everywhere; the leaf in sub-quadrant i adds
    // (i, 1, 1, 1) there ($number of the cell at depth 1), over the background node.
    FxGraph g = fxGraph({0}, twoLevels, {0});
    ASSERT_TRUE(g.built->error.ok()) << g.built->error.message;
    FxRender fx = prepareFx(g.built->graph);
    ASSERT_TRUE(fx.node);
    FxMapContext& context = *fx.context;
    NodeImage background = *NodeImage::create(side, side, StorageFormat::RGBAF32);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            background.setTexel(x, y, {0.5f, 0.25f, 0.0f, 0.125f});
    context.inputs.emplace(0, std::move(background));
    const EngineError rendered = fx.node->render(context);
    ASSERT_TRUE(rendered.ok()) << rendered.message;
    ASSERT_TRUE(context.output);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const float cell = float((y >= side / 2 ? 2 : 0) + (x >= side / 2 ? 1 : 0));
            const Texel t = context.output->texel(x, y);
            ASSERT_EQ(t[0], 0.5f + cell) << x << ", " << y;
            ASSERT_EQ(t[1], 2.25f) << x << ", " << y;
            ASSERT_EQ(t[2], 2.0f) << x << ", " << y;
            ASSERT_EQ(t[3], 2.125f) << x << ", " << y;
        }
}

TEST(FxMapNode, ConstantBlockGivesColourSizeAndOffset)
{
    // A 64-byte block: colour (0.5, 0.25, 1, 1), frame offset (0.25, 0), size (0.5, 0.5),
    // max blending over the default background (transparent black): the square covers
    // x in [0.5, 1), y in [0.25, 0.75).
    auto tree = [](BuiltLinkedBuffer& buffer) {
        const uint32_t block = appendWords(buffer, {bits(0.5f), bits(0.25f), bits(1.0f), bits(1.0f), 0, 0,
                                                    bits(0.25f), 0, bits(0.5f), bits(0.5f), 0, 0, 0, 0, 0, 0});
        return appendWords(buffer, {word(4 | 16, 0, shapeLeaf | 16, 0), block, 0});
    };
    FxGraph g = fxGraph({}, tree, {});
    ASSERT_TRUE(g.built->error.ok()) << g.built->error.message;
    FxRender fx = prepareFx(g.built->graph);
    ASSERT_TRUE(fx.node);
    FxMapContext& context = *fx.context;
    ASSERT_TRUE(fx.node->render(context).ok());
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const bool inside = x >= 8 && y >= 4 && y < 12;
            const Texel want = inside ? Texel{0.5f, 0.25f, 1.0f, 1.0f} : Texel{0.0f, 0.0f, 0.0f, 0.0f};
            ASSERT_EQ(context.output->texel(x, y), want) << x << ", " << y;
        }
}

TEST(FxMapNode, TreesAreCheckedWhenTheRecordIsRead)
{
    // Each fixture appends a tree and returns its root; the damaged ones are refused with a
    // message, the sound ones (shared subtrees, empty switches, counted iterations) read.
    const struct {
        const char* name;
        uint32_t (*tree)(BuiltLinkedBuffer&);
        const char* refusal; // null: accepted
    } cases[] = {
        {"two levels sharing a leaf", twoLevels, nullptr},
        {"n-way switch without children",
         [](BuiltLinkedBuffer& b) { return appendWords(b, {word(64, 0, 0, 0), 0}); }, nullptr},
        {"counted iteration",
         [](BuiltLinkedBuffer& b) {
             const uint32_t leaf = appendWords(b, {word(8, 0, shapeLeaf, 0), 0, 0});
             return appendWords(b, {word(112, 0, 0, 0), 0, leaf, 16});
         },
         nullptr},
        {"quadrant inside itself",
         [](BuiltLinkedBuffer& b) {
             const uint32_t at = appendWords(b, {word(8, 0, shapeLeaf, 0), 0, 0});
             b.putU32(at + 8, at);
             return at;
         },
         "contains itself"},
        {"unknown form",
         [](BuiltLinkedBuffer& b) { return appendWords(b, {word(200, 0, 0, 0), 0, 0}); }, "unknown form"},
        {"child outside the buffer",
         [](BuiltLinkedBuffer& b) { return appendWords(b, {word(8, 0, shapeLeaf, 0), 0, 0x7FFFFFF0u}); }, ""},
        {"code between functions",
         [](BuiltLinkedBuffer& b) { return appendWords(b, {word(8, 0, shapeLeaf, 0), 8, 0}); }, ""},
        {"code past the code piece",
         [](BuiltLinkedBuffer& b) { return appendWords(b, {word(8, 0, shapeLeaf, 0), 4096, 0}); }, ""},
        {"constant block cut short",
         [](BuiltLinkedBuffer& b) {
             const uint32_t root = appendWords(b, {word(4, 0, shapeLeaf, 0), 0, 0});
             b.putU32(root + 4, appendWords(b, {0, 0, 0, 0}));
             return root;
         },
         ""},
        {"switch listing more children than its piece holds",
         [](BuiltLinkedBuffer& b) { return appendWords(b, {word(64, 0, 0, 200), 0, 0}); }, ""},
        {"nesting too deep",
         [](BuiltLinkedBuffer& b) {
             uint32_t below = 0;
             for (int i = 0; i < 300; ++i)
                 below = appendWords(b, {word(96, 0, 0, 1), 0, below});
             return below;
         },
         "nests more than"},
    };
    for (const auto& c : cases) {
        FxGraph g = fxGraph({}, c.tree, {});
        ASSERT_TRUE(g.built->error.ok()) << c.name << ": " << g.built->error.message;
        std::string error;
        const bool parsed = parseFx(g.built->graph, error) != nullptr;
        EXPECT_EQ(parsed, c.refusal == nullptr) << c.name << ": " << error;
        if (c.refusal) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << c.name << ": " << error;
        }
    }
}

TEST(FxMapNode, NodeLevelParametersAreReadToTheirLastWord)
{
    // Hurst (flags B bits 6-7 = 1), opacity multiplier (bit 2), render and tiling regions
    // (record flags bits 5-6 and 3-4 = 1) and culling; a word more or less shows in the
    // values: the root square at depth 0 draws opacity x multiplier inside the render region.
    auto tree = [](BuiltLinkedBuffer& buffer) {
        return appendWords(buffer, {word(0, 0, shapeLeaf, 0), 0, 0});
    };
    const uint8_t flagsB = 0x03 | 0x40 | 0x04;
    const uint8_t bodyFlags = 1 | 1 << 5 | 1 << 3; // culling, render region mode 1, tiling region mode 1
    FxGraph g = fxGraph({}, tree,
                        {bits(0.5f), bits(0.75f), bits(0.0f), bits(0.5f), bits(0.0f), bits(1.0f), bits(0.0f),
                         bits(1.0f), bits(0.0f), bits(1.0f)},
                        flagsB, bodyFlags);
    const LinkedGraph& graph = g.built->graph;
    ASSERT_TRUE(g.built->error.ok()) << g.built->error.message;
    FxRender fx = prepareFx(graph);
    ASSERT_TRUE(fx.node);
    FxMapContext& context = *fx.context;
    ASSERT_TRUE(fx.node->render(context).ok());
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const float want = x < side / 2 ? 0.75f : 0.0f;
            ASSERT_EQ(context.output->texel(x, y)[0], want) << x << ", " << y;
        }
}

TEST(FxMapNode, BackgroundNodeSharedWithAnImageInputIsTold)
{
    // Node 0 is the kept image 0 and, in the first record, also the background; the flags
    // are the same for both records. The tree (one quadrant without a pattern, whose first
    // word 0 also names node 0) lies right behind the record, as the linker places it.
    for (const bool backgroundNode : {true, false}) {
        LinkedBufferPlan plan;
        plan.nodes = {NodePlan{13, 0x44, {}, 0, 0, {}}, NodePlan{9, 0x44, {0}, 0, 0, {}}};
        plan.code = numberCode();
        BuiltLinkedBuffer buffer = buildLinkedBuffer(plan);
        const auto at = uint32_t((buffer.bytes.size() + 15) / 16 * 16);
        std::vector<uint32_t> words = {recordHeader(9, 0x44, 0x08, 0x03), word(0, 0, 1, 0), 0, 0};
        if (backgroundNode)
            words.push_back(0);
        const auto root = uint32_t(at + 4 * words.size());
        words[2] = root;
        for (uint32_t w : {word(0, 0, 0, 0), 0u, 0u, 0u, 0u, 0u})
            words.push_back(w);
        ASSERT_EQ(appendWords(buffer, words), at);
        buffer.putU32(buffer.layout.nodeTable + 4, at);
        std::unique_ptr<BuiltGraph> built = parse(buffer);
        ASSERT_TRUE(built->error.ok()) << built->error.message;
        FxRender fx = prepareFx(built->graph);
        ASSERT_TRUE(fx.node);
        FxMapContext& context = *fx.context;
        NodeImage image = *NodeImage::create(side, side, StorageFormat::RGBAF32);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                image.setTexel(x, y, {0.25f, 0.25f, 0.25f, 0.25f});
        context.inputs.emplace(0, std::move(image));
        ASSERT_TRUE(fx.node->render(context).ok());
        EXPECT_EQ(context.output->texel(3, 5)[0], backgroundNode ? 0.25f : 0.0f) << backgroundNode;
    }
}

TEST(FxMapNode, ProgramFormReadsFunctionsAndTheImageIndexFunction)
{
    // Buffers linked with function programs: the root quadrant (no pattern, no parameters)
    // repeats nothing and has four leaves; each leaf's block holds the colour function
    // ($number) and, after it, the image-index function (1): image patterns of kept input 1
    // (gray 0.5) scaled by the cell number.
    LinkedBufferPlan plan = programPlan();
    plan.nodes = {NodePlan{12, 0x33, {}, 0, 0, {}}, NodePlan{12, 0x33, {}, 0, 0, {}},
                  NodePlan{8, 0x44, {0, 1}, 0, 0, {}}};
    BuiltLinkedBuffer buffer = buildLinkedBuffer(plan);
    const uint32_t number = appendWords(buffer, {slotToken(QUELM_TOKEN_LOAD, 10), QUELM_TOKEN_END});
    const uint32_t one = appendWords(buffer, {QUELM_TOKEN_PUSH_WORD, bits(1.0f), QUELM_TOKEN_END});
    const uint32_t block = appendWords(buffer, {number, one});
    const uint8_t imageLeaf = 2 | 4 | 8 | 2 << 6; // image class, index dynamic, one child slot, nearest
    const uint32_t leaf = appendWords(buffer, {word(2 << 2, 0, imageLeaf, 0), block, 0});
    const uint32_t root = appendWords(buffer, {word(0, 0, 0, 0), 0, leaf, leaf, leaf, leaf});
    replaceRecord(buffer, 2, {recordHeader(8, 0x44, 0x10, 0x03), word(0, 0, 2, 0), root, 0, 1});
    std::unique_ptr<BuiltGraph> built = parse(buffer);
    ASSERT_TRUE(built->error.ok()) << built->error.message;
    RecordReader reader(built->graph, 2);
    std::unique_ptr<EngineNode> node = parseFxMapNode(reader);
    ASSERT_TRUE(node) << reader.error();
    std::unique_ptr<FunctionRuntime> runtime;
    const EngineError created = FunctionRuntime::create(built->graph, runtime);
    ASSERT_TRUE(created.ok()) << created.message;
    FxMapContext context(*runtime, built->graph);
    for (uint32_t input : {0u, 1u}) {
        NodeImage image = *NodeImage::create(8, 8, StorageFormat::GrayF32);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                image.setChannel(x, y, 0, input == 0 ? 0.25f : 0.5f);
        context.inputs.emplace(input, std::move(image));
    }
    const EngineError rendered = node->render(context);
    ASSERT_TRUE(rendered.ok()) << rendered.message;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const float cell = float((y >= side / 2 ? 2 : 0) + (x >= side / 2 ? 1 : 0));
            ASSERT_EQ(context.output->channel(x, y, 0), 0.5f * cell) << x << ", " << y;
        }
}

} // namespace
} // namespace QuelmEngineTest::FxMapNodeTests
