// One cooked assembly of processors (tests/data/engine/processors.qlm: pixel processors with
// $pos arithmetic, sine, random numbers, samplers off and on texel centres, branches, a loop
// and atan2; a value processor of $time with a random draw)
// linked twice by the linker library, with native code and with function programs; the
// engine renders both and the images must agree within the bounds native code and the
// interpreter keep: exact arithmetic, random numbers and sampling, the fast transcendental
// functions within 3e-4, plus one step of integer outputs.
#include "tests/platform/quelm_engine/EngineFixture.h"
#include "tests/platform/quelm_engine/FunctionTestSupport.h"

#include "linker/api/LinkerApi.h"
#include "platform/quelm_engine/src/nodes/NodeParsers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace Vornik::QuelmCpu;

namespace QuelmEngineTest::NativeAgreement {
namespace {

using namespace FunctionSupport;
namespace Api = Dyx::Linker::Api;

std::string linkerMessages;

void collectMessage(Api::ApiHandle*, unsigned severity, const char* text)
{
    linkerMessages += "severity " + std::to_string(severity) + ": " + text + "\n";
}

std::string readFixture(const char* name)
{
    std::ifstream in(std::string(VORNIK_SOURCE_DIR) + "/tests/data/engine/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The linked buffer of the assembly for the CPU engine, native code or programs.
std::vector<uint8_t> link(const std::string& assembly, bool programs)
{
    Api::LinkerContext* context = nullptr;
    EXPECT_EQ(Api::createContext(&context, 0x00010003, QuelmEngineID_Sse2Cpu), Api::Success);
    EXPECT_EQ(Api::setOption(context, 1, 0), Api::Success);
    if (programs) {
        EXPECT_EQ(Api::setOption(context, 4, 0x1000), Api::Success);
    }
    EXPECT_EQ(Api::setCallback(context, Api::MessageSlot, reinterpret_cast<Api::AnyCallback>(&collectMessage)),
              Api::Success);
    Api::ApiHandle* handle = nullptr;
    EXPECT_EQ(Api::createHandle(&handle, context), Api::Success);
    std::vector<uint8_t> bytes;
    try {
        const Api::Input input{Api::InputMemory, assembly.data(), assembly.size(), 1};
        EXPECT_EQ(Api::addInput(handle, &input), Api::Success);
        const void* linked = nullptr;
        std::size_t size = 0;
        if (Api::link(handle, &linked, &size) == Api::Success && linked)
            bytes.assign(static_cast<const uint8_t*>(linked), static_cast<const uint8_t*>(linked) + size);
    } catch (const std::exception& e) {
        linkerMessages += std::string("exception: ") + e.what() + "\n";
    }
    Api::releaseHandle(handle);
    Api::releaseContext(context);
    return bytes;
}

// Every node of the graph rendered in evaluation order as the scheduler does: the node's
// parameter function first (against the master block), then the node.
struct Rendering {
    LinkedGraph graph;
    std::unique_ptr<FunctionRuntime> runtime;
    std::map<uint32_t, NodeImage> images;
    std::map<uint32_t, std::array<uint32_t, 4>> values;
};

void render(const std::vector<uint8_t>& bytes, Rendering& out)
{
    ASSERT_FALSE(bytes.empty()) << linkerMessages;
    const EngineError parsed = parseLinkedGraph(bytes.data(), bytes.size(), out.graph);
    ASSERT_TRUE(parsed.ok()) << parsed.message;
    const EngineError created = FunctionRuntime::create(out.graph, out.runtime);
    ASSERT_TRUE(created.ok()) << created.message;
    std::vector<uint32_t> master(out.graph.parameterWords(), 0);
    std::memcpy(master.data() + QUELM_CLASS0_WORDS, out.graph.bytes.data() + out.graph.inputBlock.offset,
                out.graph.inputBlock.size);
    for (const uint32_t node : out.graph.evaluationOrder) {
        SCOPED_TRACE(testing::Message() << "node " << node);
        RecordReader reader(out.graph, node);
        const std::unique_ptr<EngineNode> parsedNode = parseProcessorNode(reader);
        ASSERT_NE(parsedNode, nullptr) << reader.error();
        if (parsedNode->header().hasFunction) {
            FunctionResult ignored;
            const EngineError error = out.runtime->call(parsedNode->header().function, FunctionPurpose::Parameter,
                                                        master.data(), {}, 0, ignored);
            ASSERT_TRUE(error.ok()) << error.message;
        }
        const LinkedNode& linked = out.graph.nodes[node];
        ProcessorContext context(*out.runtime, master, 1u << linked.widthLog2(), 1u << linked.heightLog2());
        for (auto& [number, image] : out.images)
            context.inputs[number] = &image;
        const EngineError error = parsedNode->render(context);
        ASSERT_TRUE(error.ok()) << error.message;
        if (parsedNode->producesValue()) {
            ASSERT_TRUE(context.value);
            out.values.emplace(node, *context.value);
            continue;
        }
        ASSERT_TRUE(context.output);
        out.images.emplace(node, std::move(*context.output));
    }
}

// The bound of the fast transcendental functions, plus one step of an integer store.
double allowedDifference(StorageFormat format)
{
    constexpr double functions = 3e-4;
    switch (format) {
    case StorageFormat::RGBA8: return functions + 1.0 / 255;
    case StorageFormat::Gray16: return functions + 1.0 / 65535;
    default: return functions;
    }
}

TEST(NativeAndPrograms, TheSameAssemblyRendersAlike)
{
    const std::string assembly = readFixture("processors.qlam");
    ASSERT_FALSE(assembly.empty()) << "tests/data/engine/processors.qlam";
    Rendering native, programs;
    render(link(assembly, false), native);
    if (HasFatalFailure())
        return;
    render(link(assembly, true), programs);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(native.graph.target.codeGenEnabled);
    ASSERT_GT(native.graph.code.size, 0u);
    ASSERT_FALSE(programs.graph.target.codeGenEnabled);
    ASSERT_EQ(native.images.size(), 3u) << "three pixel processors";
    ASSERT_EQ(programs.images.size(), native.images.size());
    // The value processor, and the value node the cooker puts in front of the value output,
    // which reads it back through the graph variable it wrote into the master block.
    ASSERT_EQ(native.values.size(), 2u);
    ASSERT_EQ(programs.values.size(), native.values.size());
    const std::array<uint32_t, 4>& first = native.values.begin()->second;
    for (const auto& [node, words] : native.values) {
        SCOPED_TRACE(testing::Message() << "value node " << node);
        const std::array<uint32_t, 4>& other = programs.values.at(node);
        // sin(0.7) from the fast sine, then a random draw.
        EXPECT_NEAR(std::bit_cast<float>(words[0]), std::sin(0.7), 3e-4);
        EXPECT_NEAR(std::bit_cast<float>(words[0]), std::bit_cast<float>(other[0]), 3e-4);
        EXPECT_EQ(words[1], other[1]);
        EXPECT_EQ(words[0], first[0]);
        EXPECT_EQ(words[1], first[1]);
    }
    for (const auto& [node, image] : native.images) {
        SCOPED_TRACE(testing::Message() << "node " << node);
        const NodeImage& other = programs.images.at(node);
        ASSERT_EQ(image.width(), other.width());
        ASSERT_EQ(image.height(), other.height());
        ASSERT_EQ(image.format(), other.format());
        const double allowed = allowedDifference(image.format());
        double lowest = INFINITY, highest = -INFINITY;
        uint32_t reported = 0;
        for (uint32_t y = 0; y < image.height(); ++y) {
            for (uint32_t x = 0; x < image.width(); ++x) {
                for (uint32_t c = 0; c < image.channels(); ++c) {
                    const double a = image.channel(x, y, c), b = other.channel(x, y, c);
                    lowest = std::min(lowest, a);
                    highest = std::max(highest, a);
                    if (!(std::fabs(a - b) <= allowed) && reported++ < 8)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": native " << a
                                      << ", program " << b;
                }
            }
        }
        EXPECT_GT(highest - lowest, 0.1) << "the image varies, so the comparison says something";
    }
}

// The same graph through the engine's entry points: the scheduler renders the processors
// (node functions, seeds, samplers from the results cache) and delivers every output with
// the pixels of the direct render above, quantised to the output's format.
class ThroughTheEntryPoints : public EngineFixture {
public:
    using EngineFixture::makeHandle;
};

void deliversAsRenderedDirectly(ThroughTheEntryPoints& fixture, bool programs)
{
    const std::vector<uint8_t> bytes = link(readFixture("processors.qlam"), programs);
    Rendering direct;
    render(bytes, direct);
    if (testing::Test::HasFatalFailure())
        return;
    QuelmHandle_* handle = fixture.makeHandle(bytes);
    ASSERT_NE(handle, nullptr);
    QuelmHandleDesc_ desc{};
    ASSERT_EQ(quelmHandleGetDesc(handle, &desc), QuelmStatus_Ok);
    ASSERT_EQ(desc.outputCount, 4u);
    std::vector<uint32_t> uids;
    for (uint32_t i = 0; i < desc.outputCount; ++i) {
        QuelmOutputDesc_ output{};
        ASSERT_EQ(quelmHandleGetOutputDesc(handle, i, &output), QuelmStatus_Ok);
        uids.push_back(output.uid);
    }
    ASSERT_EQ(quelmHandlePushOutputs(handle, QUELM_PUSH_OUTPUTS_DEFAULT, uids.data(), uint32_t(uids.size()), nullptr),
              QuelmStatus_Ok);
    ASSERT_EQ(quelmHandleStart(handle, 0), QuelmStatus_Ok);
    for (const ReportedError& error : callbackLog().takeErrors())
        ADD_FAILURE() << error.message;
    EXPECT_EQ(callbackLog().completedOutputs.size(), uids.size());
    callbackLog().completedOutputs.clear();

    for (uint32_t i = 0; i < desc.outputCount; ++i) {
        SCOPED_TRACE(testing::Message() << "output " << i);
        QuelmOutputDesc_ output{};
        ASSERT_EQ(quelmHandleGetOutputDesc(handle, i, &output), QuelmStatus_Ok);
        if (output.valueType != QuelmValueType_Image) {
            uint32_t words[4] = {};
            ASSERT_EQ(quelmHandleGetOutputs(handle, QUELM_GET_OUTPUTS_VALUE, i, 1, words), QuelmStatus_Ok);
            const std::array<uint32_t, 4>& expected = direct.values.at(output.node);
            EXPECT_EQ(words[0], expected[0]);
            EXPECT_EQ(words[1], expected[1]);
            continue;
        }
        QuelmImage_ image{};
        ASSERT_EQ(quelmHandleGetOutputs(handle, QUELM_GET_OUTPUTS_IMAGE, i, 1, &image), QuelmStatus_Ok);
        const NodeImage& expected = direct.images.at(output.node);
        ASSERT_EQ(image.width, expected.width());
        ASSERT_EQ(image.height, expected.height());
        const bool gray = image.pixelFormat == QuelmPixelFormat_Gray8;
        ASSERT_TRUE(gray || (image.pixelFormat == QuelmPixelFormat_RGBA8 && image.channelOrder == QUELM_CHANNEL_ORDER_RGBA))
            << "format " << int(image.pixelFormat);
        const auto* pixels = static_cast<const uint8_t*>(image.pixels);
        const uint32_t channels = gray ? 1 : 4;
        uint32_t reported = 0;
        for (uint32_t y = 0; y < expected.height(); ++y)
            for (uint32_t x = 0; x < expected.width(); ++x)
                for (uint32_t c = 0; c < channels; ++c) {
                    const float v = gray ? expected.gray(x, y) : expected.channel(x, y, c);
                    const auto want = static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
                    const int got = pixels[(std::size_t(y) * expected.width() + x) * channels + c];
                    if (got != want && reported++ < 8)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << got << ", not " << want;
                }
        std::free(image.pixels);
    }
}

TEST_F(ThroughTheEntryPoints, EveryProcessorOutputIsDeliveredAsRenderedDirectly)
{
    for (const bool programs : {false, true}) {
        SCOPED_TRACE(programs ? "function programs" : "native code");
        deliversAsRenderedDirectly(*this, programs);
    }
}

} // namespace
} // namespace QuelmEngineTest::NativeAgreement
