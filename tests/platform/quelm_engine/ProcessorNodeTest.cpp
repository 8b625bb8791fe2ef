// Pixel and value processors: the class-0 words a pixel function sees ($pos exact, $size,
// $sizelog2), samplers reading the inputs at texel centres, random values that depend only
// on the seed and the pixel, per-pixel writes that never leave the pixel, the seed of the
// node's seed function, value processors against the master block, and the record layout
// with its refusals.
#include "tests/platform/quelm_engine/FunctionTestSupport.h"

#include "platform/quelm_engine/src/image/TiledView.h"
#include "platform/quelm_engine/src/kernels/PixelProcessor.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/native/FunctionRuntime.h"
#include "platform/quelm_engine/src/nodes/NodeParsers.h"
#include "platform/quelm_engine/src/nodes/NodeRenderContext.h"

#include <quelm/QuelmProgramTokens.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>

using namespace Vornik::QuelmCpu;

namespace QuelmEngineTest::ProcessorTests {
namespace {

using namespace FunctionSupport;

// A failure is noted with EXPECT, since a function that returns a value cannot use ASSERT. Callers
// use the result without a further check.
std::unique_ptr<FunctionRuntime> runtimeOf(const LinkedGraph& graph)
{
    std::unique_ptr<FunctionRuntime> runtime;
    const EngineError error = FunctionRuntime::create(graph, runtime);
    EXPECT_TRUE(error.ok()) << error.message;
    return runtime;
}

// A zeroed block of the length the graph asks for. The pixel processor refuses a shorter one, and
// the zeros let tests recognise a stray write to word 20.
std::vector<uint32_t> masterBlock(const LinkedGraph& graph)
{
    return std::vector<uint32_t>(graph.parameterWords(), 0);
}

NodeImage makeImage(uint32_t w, uint32_t h, StorageFormat format)
{
    std::optional<NodeImage> image = NodeImage::create(w, h, format);
    EXPECT_TRUE(image);
    return std::move(*image);
}

// Runs a pixel processor of one program (bound without samplers unless given).
struct ProgramRender {
    // The member order is also the order of initialisation. The runtime and the master block are
    // made from the graph, so it has to stay first.
    ProgramGraph graph;
    std::unique_ptr<FunctionRuntime> runtime;
    std::vector<uint32_t> master;

    explicit ProgramRender(const std::vector<uint32_t>& program)
        : graph(programGraph(program)), runtime(runtimeOf(graph.built->graph)), master(masterBlock(graph.built->graph))
    {
    }

    // Binds anew on each call, because the samplers belong to the binding while seed and parameter
    // block belong to the settings. A failed bind is returned as it is, before the output is
    // touched.
    EngineError render(NodeImage& output, uint32_t seed = 0, const FunctionSamplers& samplers = {})
    {
        std::unique_ptr<BoundFunction> bound;
        EngineError error = runtime->bind(FunctionRef{graph.offset}, FunctionPurpose::Processor, samplers, bound);
        if (!error.ok())
            return error;
        PixelProcessorSettings settings;
        settings.seed = seed;
        // The block is handed over whole, and the tests look at master afterwards to see that the
        // pixels' writes did not reach it.
        settings.parameterBlock = master;
        return renderPixelProcessor(*bound, settings, output);
    }
};

TEST(PixelProcessor, PosIsTheExactPixelCentreInNativeCode)
{
    // The hand-written function: outputs 0 and 1 = $pos, output 2 = the seed, alpha left
    // alone, and word 20 of its block = 1.0 (a write the master never sees).
    const std::pair<uint32_t, uint32_t> sizes[] = {{8, 4}, {1, 1}, {2, 16}, {5, 3}, {256, 1}};
    // The same function is written for modes 1 and 3, and the mode also goes into the plan's
    // target word. Both must give the same pixels.
    for (const uint32_t mode : {1u, 3u}) {
        CodeWriter w(mode);
        // The offsets are in bytes, four to a word: 32 and 36 are words 8 and 9, which hold $pos,
        // and 80 below is word 20.
        w.slotBase().fromRax(32).toOutput(0).fromRax(36).toOutput(1).fromB(16).toOutput(2);
        w.fromA(112).toRax(80).ret();
        LinkedBufferPlan plan;
        plan.target = QUELM_TARGET_WORD(1, 0x100 | mode);
        plan.nodes = {NodePlan{41, 0x33, {}}};
        plan.code = w.bytes;
        plan.parameterWordsLog2 = 4;
        const auto built = parse(plan);
        ASSERT_TRUE(built->error.ok()) << built->error.message;
        const auto runtime = runtimeOf(built->graph);
        std::unique_ptr<BoundFunction> bound;
        // The written code is the whole code section, so the function starts at offset 0.
        ASSERT_TRUE(runtime->bind(FunctionRef{0}, FunctionPurpose::Processor, {}, bound).ok());
        std::vector<uint32_t> master = masterBlock(built->graph);

        // One binding serves the five sizes, so nothing worked out for one size may carry over to
        // the next. 5 x 3 matters most, since its centres, such as 0.5 / 5 = 0.1, have no exact
        // float value.
        for (const auto& [width, height] : sizes) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << width << " x " << height);
            NodeImage output = makeImage(width, height, StorageFormat::RGBAF32);
            PixelProcessorSettings settings;
            // The seed travels as a raw 32-bit word. Giving it the bits of 0.375 lets the function
            // copy it unchanged to a float output, where any conversion on the way would show.
            settings.seed = bits(0.375f);
            settings.parameterBlock = master;
            const EngineError error = renderPixelProcessor(*bound, settings, output);
            ASSERT_TRUE(error.ok()) << error.message;
            for (uint32_t y = 0; y < height; ++y) {
                for (uint32_t x = 0; x < width; ++x) {
                    // One rounding of the exact quotient.
                    EXPECT_EQ(output.channel(x, y, 0), static_cast<float>((x + 0.5) / width)) << x << "," << y;
                    // The comparison is exact. A position built up by repeated addition, or
                    // multiplied by a rounded reciprocal, may miss the last bit at some pixel of
                    // the 5 x 3 image.
                    EXPECT_EQ(output.channel(x, y, 1), static_cast<float>((y + 0.5) / height)) << x << "," << y;
                    EXPECT_EQ(output.channel(x, y, 2), 0.375f);
                    // The function writes no fourth output, so the 1 has to come from the default
                    // the renderer supplies.
                    EXPECT_EQ(output.channel(x, y, 3), 1.0f);
                }
            }
            EXPECT_EQ(master[20], 0u) << "the master block stays as it was";
        }
    }
}

// Runs small programs on a 16 x 4 output and expects one texel everywhere, so a lane that is
// filled wrongly or a value that leaks between pixels shows up.
TEST(PixelProcessor, SizeWordsAndResultLanesByOutputKind)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> program;
        StorageFormat format;
        std::array<float, 4> expected;  // at every pixel of a 16 x 4 output
    };
    using P = std::vector<uint32_t>;
    // Missing lanes read as 0 and missing alpha as 1: a two-component result (2, 1) becomes (2, 1,
    // 0, 1). A gray image reads back as (g, g, g, 1), and 1.5 ends at 1 in Gray16. In the last row
    // each pixel adds 1 to word 20; if the word survived, the second pixel would give 2.
    const Case cases[] = {
        {"$size and $sizelog2",
         P{slotToken(QUELM_TOKEN_LOAD, 1), slotToken(QUELM_TOKEN_LOAD, 2), slotToken(QUELM_TOKEN_LOAD, 3),
           slotToken(QUELM_TOKEN_LOAD, 4), QUELM_TOKEN_END},
         StorageFormat::RGBAF32,
         {16, 4, 4, 2}},
        {"Float2 reads (x, y, 0, 1)", P{QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_ADD, QUELM_TOKEN_PUSH_ONE,
                                        QUELM_TOKEN_END},
         StorageFormat::RGBAF32,
         {2, 1, 0, 1}},
        {"boolean true is 1", P{QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_EQUAL, QUELM_TOKEN_END},
         StorageFormat::GrayF32,
         {1, 1, 1, 1}},
        {"boolean false is 0", P{QUELM_TOKEN_PUSH_ZERO, QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_EQUAL, QUELM_TOKEN_END},
         StorageFormat::Gray16,
         {0, 0, 0, 1}},
        {"gray takes lane 0 and quantises",
         P{QUELM_TOKEN_PUSH_WORD, bits(1.5f), QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_END},
         StorageFormat::Gray16,
         {1, 1, 1, 1}},
        {"a write to class 1 stays in its pixel",
         P{slotToken(QUELM_TOKEN_LOAD, 20), QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_ADD, slotToken(QUELM_TOKEN_STORE, 20),
           QUELM_TOKEN_END},
         StorageFormat::GrayF32,
         {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh graph, runtime and master block for each case, so no program sees words left by
        // another.
        ProgramRender run(c.program);
        NodeImage output = makeImage(16, 4, c.format);
        const EngineError error = run.render(output);
        ASSERT_TRUE(error.ok()) << error.message;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                EXPECT_EQ(output.texel(x, y), c.expected) << x << "," << y;
        // The counterpart of the last row: word 20 was written at each of the 64 pixels, yet the
        // master still holds 0.
        EXPECT_EQ(run.master[20], 0u);
    }
}

// An input image of the storage format with distinct random texels.
NodeImage randomInput(uint32_t w, uint32_t h, StorageFormat format, uint32_t seed)
{
    // The four draws of a texel stand in braces, which fixes their order from left to right, so a
    // seed gives the same image on each call. Gray formats also consume four draws. The image
    // rounds values to its format, so tests compare with what it stores and not with the draws.
    NodeImage image = makeImage(w, h, format);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            image.setTexel(x, y, {value(random), value(random), value(random), value(random)});
    return image;
}

TEST(PixelProcessor, SamplersAtPosHitTexelCentres)
{
    // Sampling the input at $pos, nearest and bilinear, gives the input's texels back: the
    // bilinear weights at a texel centre are 0 and 1. 16-bit gray reaches the samplers over
    // 32767, hence half a step of that scale.
    const StorageFormat formats[] = {StorageFormat::Gray16, StorageFormat::GrayF32, StorageFormat::RGBA8,
                                     StorageFormat::RGBAF32};
    for (const StorageFormat format : formats) {
        // Decides the sampling token, the output format and the number of channels compared. All
        // three have to agree with the input's format.
        const bool color = format == StorageFormat::RGBA8 || format == StorageFormat::RGBAF32;
        // 8-bit channels are scaled by the constant 1/255 there, which may round once more.
        const double tolerance = format == StorageFormat::Gray16 ? 1.0 / 32767 : format == StorageFormat::RGBA8 ? 1e-6 : 0.0;
        for (const uint32_t filtering : {0u, QUELM_TOKEN_SAMPLE_BILINEAR}) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << (filtering ? " bilinear" : " nearest"));
            // Filtering is a flag in the sampling token: 0 leaves it nearest, and the bilinear
            // flag is OR-ed in. The slot number 0 given below picks the first and only sampler.
            const uint32_t sample = (color ? QUELM_TOKEN_SAMPLE_COLOR : QUELM_TOKEN_SAMPLE_GRAY) | filtering;
            // Words 8 and 9 are $pos, pushed as the coordinates the sampling token consumes.
            ProgramRender run({slotToken(QUELM_TOKEN_LOAD, 8), slotToken(QUELM_TOKEN_LOAD, 9), slotToken(sample, 0),
                               QUELM_TOKEN_END});
            const NodeImage input = randomInput(16, 8, format, 7);
            std::string why;
            const std::optional<TiledView> view = TiledView::create(input, false, why);
            ASSERT_TRUE(view) << why;
            // The samplers are passed as a pointer and a count, so the array and the view it
            // points to have to live until the render has returned.
            const TiledView* views[] = {&*view};
            // A float output of the input's size makes each pixel fall on one texel centre and
            // adds no quantisation, so the tolerance covers just what the sampler does.
            NodeImage output = makeImage(16, 8, color ? StorageFormat::RGBAF32 : StorageFormat::GrayF32);
            const EngineError error = run.render(output, 0, {views, 1});
            ASSERT_TRUE(error.ok()) << error.message;
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 16; ++x)
                    for (uint32_t c = 0; c < (color ? 4u : 1u); ++c)
                        EXPECT_NEAR(output.channel(x, y, c), input.channel(x, y, c), tolerance)
                            << x << "," << y << " channel " << c;
        }
    }
}

TEST(PixelProcessor, RandomValuesDependOnlyOnSeedAndPixel)
{
    // Three draws per pixel; each pixel must equal a single call made for that pixel alone,
    // whatever rows the render ran it with.
    const std::vector<uint32_t> program = {QUELM_TOKEN_RANDOM_INIT, QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_RANDOM,
                                           QUELM_TOKEN_PUSH_ONE,    QUELM_TOKEN_RANDOM,   QUELM_TOKEN_PUSH_ONE,
                                           QUELM_TOKEN_RANDOM,      QUELM_TOKEN_END};
    ProgramRender run(program);
    // Both are powers of two, so (x + 0.5f) / w is exact in float. The positions put into the
    // block below then have the same bits as those the render gives its pixels.
    constexpr uint32_t w = 32, h = 16;
    NodeImage first = makeImage(w, h, StorageFormat::RGBAF32);
    NodeImage again = makeImage(w, h, StorageFormat::RGBAF32);
    NodeImage otherSeed = makeImage(w, h, StorageFormat::RGBAF32);
    // The same seed twice, then a neighbouring seed: the first pair must agree in each pixel, and
    // 1235 differs from 1234 in its lowest bit alone.
    ASSERT_TRUE(run.render(first, 1234).ok());
    ASSERT_TRUE(run.render(again, 1234).ok());
    ASSERT_TRUE(run.render(otherSeed, 1235).ok());

    uint32_t sameAsOtherSeed = 0;
    std::set<float> distinct;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Works on a copy with just the two $pos words set. The size words stay 0 here while
            // the render fills them in, so equal results also show that the draws do not depend on
            // the image size.
            std::vector<uint32_t> block = run.master;
            block[8] = bits((x + 0.5f) / w);
            block[9] = bits((y + 0.5f) / h);
            FunctionResult alone;
            ASSERT_TRUE(run.runtime
                            ->call(FunctionRef{run.graph.offset}, FunctionPurpose::Processor, block.data(), {}, 1234,
                                   alone)
                            .ok());
            // Compares bit patterns, since outputs holds raw words.
            for (uint32_t c = 0; c < 3; ++c)
                EXPECT_EQ(bits(first.channel(x, y, c)), alone.outputs[c]) << x << "," << y;
            EXPECT_EQ(first.texel(x, y), again.texel(x, y));
            // Counts a pixel only when its three draws all agree with those of the other seed, as
            // alpha is 1 in both.
            sameAsOtherSeed += first.texel(x, y) == otherSeed.texel(x, y);
            distinct.insert(first.channel(x, y, 0));
        }
    }
    // The limits leave room for chance: up to 3 of the 512 pixels may agree between the seeds, and
    // at least 505 first draws must be distinct.
    EXPECT_LT(sameAsOtherSeed, 4u) << "another seed gives other values";
    EXPECT_GT(distinct.size(), w * h - 8) << "neighbouring pixels draw differently";
}

TEST(PixelProcessor, StopEndsTheRenderAndFailingCallsReportTheirError)
{
    ProgramRender run({QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_END});
    std::unique_ptr<BoundFunction> bound;
    ASSERT_TRUE(run.runtime->bind(FunctionRef{run.graph.offset}, FunctionPurpose::Processor, {}, bound).ok());
    NodeImage output = makeImage(8, 8, StorageFormat::GrayF32);
    PixelProcessorSettings settings;
    settings.parameterBlock = run.master;
    // Asks to stop from the very first query, so the render has to report the stop instead of
    // success.
    settings.stopRequested = [] { return true; };
    EXPECT_EQ(renderPixelProcessor(*bound, settings, output).status, QuelmStatus_Stopped);

    // A master block shorter than the graph's parameter block is refused before any call.
    std::vector<uint32_t> shortBlock(QUELM_CLASS0_WORDS, 0);
    // Reading word 30 makes the graph's parameter block longer than the class-0 words that
    // shortBlock holds.
    ProgramRender reads({slotToken(QUELM_TOKEN_LOAD, 30), QUELM_TOKEN_END});
    ASSERT_TRUE(reads.runtime->bind(FunctionRef{reads.graph.offset}, FunctionPurpose::Processor, {}, bound).ok());
    settings.parameterBlock = shortBlock;
    // Cleared because the settings are reused: the earlier stop request could otherwise end the
    // render before the block's length is reported.
    settings.stopRequested = nullptr;
    const EngineError error = renderPixelProcessor(*bound, settings, output);
    EXPECT_FALSE(error.ok());
    EXPECT_NE(error.message.find("parameter block"), std::string::npos) << error.message;
}

// A program graph whose node 1 (kind 40/41, 8 x 4) reads node 0 and has the given record;
// the words {program k} in the record become the offset of program k.
struct ProcessorGraph {
    // Holds the graph that the parsed node and the runtime are made from, so a ProcessorGraph has
    // to stay alive as long as they are used.
    std::unique_ptr<BuiltGraph> built;
    std::vector<uint32_t> programs;
};

// The upper 12 bits mark a word and the lower 20 carry the program's index. A record word that
// starts with 0xABC for another reason would be replaced too.
constexpr uint32_t programMark = 0xABC00000u;

// The programs go into the buffer first, since their offsets are known only then. The marks in the
// record are resolved next, and the finished record replaces the planned one. The record is taken
// by value, so a caller's row keeps its marks.
ProcessorGraph processorGraph(uint8_t kind, const std::vector<std::vector<uint32_t>>& programs,
                              std::vector<uint32_t> record)
{
    LinkedBufferPlan plan = programPlan();
    // The size byte 0x32 is 8 x 4. Node 1 has node 0 as its single dependency, which is what the
    // sampler lists are checked against.
    plan.nodes = {NodePlan{13, 0x32, {}}, NodePlan{kind, 0x32, {0}}};
    BuiltLinkedBuffer buffer = buildLinkedBuffer(plan);
    ProcessorGraph out;
    for (const std::vector<uint32_t>& program : programs)
        out.programs.push_back(appendWords(buffer, program));
    // An index past the given programs throws from at(), so a wrong mark ends the test instead of
    // writing a false offset.
    for (uint32_t& word : record)
        if ((word & 0xFFF00000u) == programMark)
            word = out.programs.at(word & 0xFFFFFu);
    replaceRecord(buffer, 1, record);
    out.built = parse(buffer);
    return out;
}

std::unique_ptr<EngineNode> parseNode(const LinkedGraph& graph, uint32_t node, std::string& error)
{
    RecordReader reader(graph, node);
    std::unique_ptr<EngineNode> parsed = parseProcessorNode(reader);
    error = reader.error();
    return parsed;
}

// Initialises the generator from the seed and draws one number, so its output shows which seed the
// call really received.
const std::vector<uint32_t> randomProgram = {QUELM_TOKEN_RANDOM_INIT, QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_RANDOM,
                                             QUELM_TOKEN_END};
// A constant function of 0 carrying the seed 1234 (replacing the inherited one).
const std::vector<uint32_t> seedCarrier = {QUELM_TOKEN_PUSH_WORD, 1234, QUELM_TOKEN_SEED_REPLACE,
                                           QUELM_TOKEN_PUSH_ZERO, QUELM_TOKEN_END};

TEST(ProcessorNode, PixelProcessorDrawsWithTheSeedOfItsSeedFunction)
{
    // Flags A: samplers (bit 0), seed function (bit 1), depth 2 (bits 2-3): GrayF32.
    const ProcessorGraph g = processorGraph(
        40, {randomProgram, seedCarrier},
        {recordHeader(40, 0x32, 0x01 | 0x02 | 0x08, 0), programMark | 0, 1, 0, programMark | 1});
    ASSERT_TRUE(g.built->error.ok()) << g.built->error.message;
    std::string why;
    const auto node = parseNode(g.built->graph, 1, why);
    ASSERT_NE(node, nullptr) << why;
    EXPECT_FALSE(node->producesValue());
    EXPECT_EQ(node->header().storage(), StorageFormat::GrayF32);

    const auto runtime = runtimeOf(g.built->graph);
    std::vector<uint32_t> master = masterBlock(g.built->graph);
    // The size has to match the node's size byte 0x32.
    ProcessorContext context(*runtime, master, 8, 4);
    const NodeImage input = makeImage(8, 4, StorageFormat::RGBA8);
    // The program samples nothing, so the input's content does not matter. The record lists node 0
    // as a sampler, however, and the image has to be there for the render to go ahead.
    context.inputs[0] = &input;
    const EngineError error = node->render(context);
    ASSERT_TRUE(error.ok()) << error.message;
    ASSERT_TRUE(context.output);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // The expected value comes from calling the random program alone with seed 1234 passed
            // directly. Agreement shows that the seed function ran and that its seed replaced the
            // inherited one.
            std::vector<uint32_t> block = master;
            block[8] = bits((x + 0.5f) / 8);
            block[9] = bits((y + 0.5f) / 4);
            FunctionResult alone;
            ASSERT_TRUE(runtime->call(FunctionRef{g.programs[0]}, FunctionPurpose::Processor, block.data(), {}, 1234,
                                      alone)
                            .ok());
            EXPECT_EQ(bits(context.output->channel(x, y, 0)), alone.outputs[0]) << x << "," << y;
        }
    }

    // Without its input's image the node reports the input instead of rendering.
    ProcessorContext missing(*runtime, master, 8, 4);
    // Refusing with NotComputed separates an input that has no image yet from a damaged record,
    // which is already turned down while parsing.
    const EngineError refused = node->render(missing);
    EXPECT_EQ(refused.status, QuelmStatus_NotComputed);
    EXPECT_NE(refused.message.find("node 0"), std::string::npos) << refused.message;
}

TEST(ProcessorNode, ValueProcessorRunsOnceAgainstTheMasterBlock)
{
    // (word 16 + 1) stored into word 20 (a graph variable later nodes read), then (that, 7).
    const std::vector<uint32_t> program = {slotToken(QUELM_TOKEN_LOAD, 16), QUELM_TOKEN_PUSH_ONE,
                                           QUELM_TOKEN_ADD,                slotToken(QUELM_TOKEN_STORE, 20),
                                           QUELM_TOKEN_PUSH_WORD,          bits(7.0f),
                                           QUELM_TOKEN_END};
    // Flags B bits 5-7 = 2 components; no samplers.
    const ProcessorGraph g = processorGraph(41, {program}, {recordHeader(41, 0x32, 0, 2 << 5), programMark | 0});
    ASSERT_TRUE(g.built->error.ok());
    std::string why;
    const auto node = parseNode(g.built->graph, 1, why);
    ASSERT_NE(node, nullptr) << why;
    EXPECT_TRUE(node->producesValue());

    const auto runtime = runtimeOf(g.built->graph);
    std::vector<uint32_t> master = masterBlock(g.built->graph);
    // With 2 in word 16 the program computes 2 + 1 = 3, stores it in word 20 and returns it with
    // 7.
    master[16] = bits(2.0f);
    ProcessorContext context(*runtime, master, 8, 4);
    ASSERT_TRUE(node->render(context).ok());
    ASSERT_TRUE(context.value);
    // The value is kept as raw words. The program gives two components, and the rest are filled up
    // as for pixels: 0 for the third and 1 for the fourth.
    EXPECT_EQ(*context.value, (std::array<uint32_t, 4>{bits(3.0f), bits(7.0f), 0, bits(1.0f)}));
    // This is where the two processor kinds part: a pixel's write is dropped with its copy of the
    // block, while a value processor works on the master itself.
    EXPECT_EQ(master[20], bits(3.0f)) << "the write reaches the master block";
    EXPECT_FALSE(context.output);
}

TEST(ProcessorNode, DamagedRecordsAreRefusedWithTheNodeNamed)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> record;
        const char* named;  // part of the message; null when the record is sound
    };
    // The two sound rows come first and show that such records are accepted, so the refusals below
    // them are due to the damage. With one dependency, a list of 2 samplers is too long, and one
    // that names node 1 points at the node itself. The missing seed function is flag 0x02 set with
    // no word behind the program offset.
    const Case cases[] = {
        {"sound, no samplers", {recordHeader(40, 0x32, 0, 0), programMark | 0}, nullptr},
        {"sound, one sampler", {recordHeader(41, 0x32, 0x01, 0), programMark | 0, 1, 0}, nullptr},
        {"sampler list without entries", {recordHeader(40, 0x32, 0x01, 0), programMark | 0, 0}, "sampler list"},
        {"more samplers than dependencies", {recordHeader(40, 0x32, 0x01, 0), programMark | 0, 2, 0, 0},
         "sampler list"},
        {"sampler list of a huge count", {recordHeader(40, 0x32, 0x01, 0), programMark | 0, 0xFFFFFFFFu},
         "sampler list"},
        {"sampled node is no dependency", {recordHeader(40, 0x32, 0x01, 0), programMark | 0, 1, 1}, "node"},
        {"five components", {recordHeader(40, 0x32, 0, 5 << 5), programMark | 0}, "components"},
        {"truncated before the seed function", {recordHeader(40, 0x32, 0x02, 0), programMark | 0}, "node 1"},
        {"function inside the header", {recordHeader(40, 0x32, 0, 0), 8}, "function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The kind is read back from the low byte of the record's header, so the planned node and
        // the replaced record agree on it.
        const ProcessorGraph g = processorGraph(uint8_t(c.record[0] & 0xFF), {{QUELM_TOKEN_PUSH_ONE, QUELM_TOKEN_END}},
                                                c.record);
        // The damage lies within the node's record, and the graph around it must still parse, so
        // that the refusal comes from the processor parser.
        ASSERT_TRUE(g.built->error.ok()) << g.built->error.message;
        std::string why;
        const auto node = parseNode(g.built->graph, 1, why);
        if (!c.named) {
            EXPECT_NE(node, nullptr) << why;
            continue;
        }
        EXPECT_EQ(node, nullptr);
        EXPECT_NE(why.find(c.named), std::string::npos) << why;
        // Checked apart from the named part, because a message may describe the fault and still
        // not say which node has it.
        EXPECT_NE(why.find("node 1"), std::string::npos) << why;
    }
}

} // namespace
} // namespace QuelmEngineTest::ProcessorTests
