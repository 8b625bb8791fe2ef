// Graph wiring through the linker's C interface on two assemblies: connections, input values,
// aliases, composed outputs and output selection, with the records they leave in the linked
// buffer; the composition pass on hand-built pass contexts.

#include "linker/api/ApiHandle.h"
#include "linker/api/LinkerApi.h"
#include "linker/passes/PassContext.h"
#include "platform/quelm_engine/src/LinkedGraph.h"

#include "tests/package/io/AssemblyBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace Dyx::Linker;

namespace {

// Node headers: the SVG kinds (10 grayscale, 11 colour) read an input through bit 24; size
// exponents 8 and 8.
constexpr uint32_t GrayReader = 10 | 0x8800 | (1u << 24);
constexpr uint32_t ColourReader = 11 | 0x8800 | (1u << 24);

struct WiredNode
{
    uint32_t header;
    uint32_t input; // the input uid the node reads
};

struct WiredGraph
{
    std::vector<std::pair<uint32_t, uint32_t>> inputs; // {type, uid}
    std::vector<WiredNode> nodes;
    std::vector<uint32_t> outputs;     // uids; output i is produced by node i
    std::vector<uint32_t> outputWords; // description word of each output (format, kind)
};

uint32_t wiredValueWords(uint32_t type)
{
    static constexpr uint32_t Counts[] = {1, 2, 3, 4, 1, 0, 0, 0, 2, 3, 4};
    return type <= 10 ? Counts[type] : 0;
}

std::vector<uint32_t> wiredAssembly(const WiredGraph& graph, uint32_t contentId)
{
    const uint32_t nodeCount = uint32_t(graph.nodes.size());
    const uint32_t outputTable = 4 * nodeCount;
    const uint32_t nodeData = outputTable + 8 * uint32_t(graph.outputs.size());
    const uint32_t valueData = nodeData + 8 * nodeCount;
    std::vector<uint32_t> unpacked;
    for (uint32_t i = 0; i < nodeCount; ++i)
        unpacked.push_back(nodeData + 8 * i);
    for (uint32_t i = 0; i < graph.outputs.size(); ++i) {
        unpacked.push_back(graph.outputWords[i]);
        unpacked.push_back(i);
    }
    for (const WiredNode& node : graph.nodes) {
        unpacked.push_back(node.header);
        unpacked.push_back(node.input);
    }
    for (const auto& [type, uid] : graph.inputs)
        for (uint32_t k = 0; k < wiredValueWords(type); ++k)
            unpacked.push_back(0x3F000000 + k); // 0.5, then neighbouring floats
    const std::vector<uint32_t> definition =
        VornikTest::definitionWords(graph.outputs, graph.inputs, {{false, 0, 0, nodeCount, 0, outputTable, valueData}});
    return VornikTest::buildAssembly({{{{1, unpacked}, {2, definition}}}}, 9, contentId);
}

// Graph A: input 10 (float) read by colour node 0 (output 100) and grayscale node 1 (101).
const WiredGraph graphA{{{0, 10}}, {{ColourReader, 10}, {GrayReader, 10}}, {100, 101}, {0x21, 0x11}};
// Graph B: inputs 20, 21 (float), 22 (float2), 23 (string); colour node 0 reads 20 (output
// 200), grayscale node 1 reads 21 (201), grayscale node 2 reads 22 (202).
const WiredGraph graphB{{{0, 20}, {0, 21}, {1, 22}, {6, 23}},
                        {{ColourReader, 20}, {GrayReader, 21}, {GrayReader, 22}},
                        {200, 201, 202},
                        {0x21, 0x11, 0x11}};

struct Wiring : ::testing::Test
{
    Api::LinkerContext* context = nullptr;
    Api::ApiHandle* handle = nullptr;
    std::vector<uint32_t> bytesA = wiredAssembly(graphA, 1);
    std::vector<uint32_t> bytesB = wiredAssembly(graphB, 2);
    const uint8_t* linked = nullptr;
    size_t linkedSize = 0;
    Vornik::QuelmCpu::LinkedGraph graph;

    Wiring()
    {
        EXPECT_EQ(Api::createContext(&context, 0x10008, 0x13), 0);
        EXPECT_EQ(Api::createHandle(&handle, context), 0);
    }
    ~Wiring() override
    {
        Api::releaseHandle(handle);
        Api::releaseContext(context);
    }

    void addBoth()
    {
        ASSERT_EQ(Api::addInputMemory(handle, bytesA.data(), bytesA.size() * 4), 0);
        ASSERT_EQ(Api::addInputMemory(handle, bytesB.data(), bytesB.size() * 4), 0);
    }

    // Links, then reads the buffer back with the engine's parser.
    void linkAndParse()
    {
        const void* data = nullptr;
        ASSERT_EQ(Api::link(handle, &data, &linkedSize), 0);
        linked = static_cast<const uint8_t*>(data);
        const auto error = Vornik::QuelmCpu::parseLinkedGraph(linked, linkedSize, graph);
        ASSERT_TRUE(error.ok()) << error.message;
    }

    std::vector<uint32_t> exportedUids() const
    {
        std::vector<uint32_t> uids;
        for (const auto& output : graph.outputs)
            uids.push_back(output.uid);
        return uids;
    }

    const Vornik::QuelmCpu::LinkedOutput* output(uint32_t uid) const
    {
        for (const auto& entry : graph.outputs)
            if (entry.uid == uid)
                return &entry;
        return nullptr;
    }

    const Vornik::QuelmCpu::LinkedInput* input(uint32_t uid) const
    {
        for (const auto& entry : graph.inputs)
            if (entry.uid == uid)
                return &entry;
        return nullptr;
    }

    // The record of node number n, as words.
    std::vector<uint32_t> record(uint32_t n, size_t words) const
    {
        std::vector<uint32_t> out(words);
        const uint32_t at = graph.nodes.at(n).recordOffset;
        EXPECT_LE(at + words * 4, linkedSize);
        std::memcpy(out.data(), linked + at, words * 4);
        return out;
    }

    std::vector<uint32_t> dependencies(uint32_t n) const
    {
        const auto& node = graph.nodes.at(n);
        return {graph.dependencies.begin() + node.firstDependency,
                graph.dependencies.begin() + node.firstDependency + node.dependencyCount};
    }
};

uint32_t floatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

TEST_F(Wiring, OperationsCheckTheirUidsTypesAndBindings)
{
    // Without inputs there is no linker: only turning every output off is remembered.
    EXPECT_EQ(Api::connectInput(handle, 20, 100), 12);
    EXPECT_EQ(Api::selectOutput(handle, 1, 100), 12);
    EXPECT_EQ(Api::selectOutput(handle, 2, 0), 0);
    addBoth();
    const std::array<uint32_t, 4> value{floatBits(0.25f), 0, 0, 0};
    struct Call
    {
        const char* what;
        int result;
        int expected;
    };
    uint32_t composed1 = 0, composed2 = 0;
    Api::ComposedOutputDesc desc{};
    desc.explicitChannels = 1;
    desc.channels[0] = {100, 0, 0.0f, 1.0f};
    Api::ComposedOutputDesc empty{};
    empty.explicitChannels = 1;
    empty.wholeSource = 100;
    Api::ComposedOutputDesc unknown = desc;
    unknown.channels[1] = {999, 0, 0.0f, 1.0f};
    Api::ComposedOutputDesc noWhole{};
    noWhole.formatHigh = -1;
    noWhole.explicitChannels = 1;
    Api::ComposedOutputDesc badSize = desc;
    badSize.width = 64;
    badSize.height = -1;
    const Call calls[] = {
        {"connect inside one graph", Api::connectInput(handle, 20, 200), 17},
        {"connect unknown output", Api::connectInput(handle, 20, 999), 12},
        {"connect A -> B", Api::connectInput(handle, 20, 100), 0},
        {"connect B -> A closes a cycle", Api::connectInput(handle, 10, 201), 18},
        {"connect the same input again", Api::connectInput(handle, 20, 101), 19},
        {"value on a connected input", Api::setInputValue(handle, 20, value.data()), 19},
        {"value on a string input", Api::setInputValue(handle, 23, value.data()), 21},
        {"value on an unknown input", Api::setInputValue(handle, 99, value.data()), 12},
        {"alias of different types", Api::aliasInput(handle, 21, 22), 20},
        {"alias with uid 0", Api::aliasInput(handle, 0, 22), 3},
        {"alias to itself", Api::aliasInput(handle, 21, 21), 3},
        {"alias of an unknown input", Api::aliasInput(handle, 21, 98), 12},
        {"composed output", Api::addComposedOutputDesc(handle, &composed1, &desc), 0},
        {"second composed output", Api::addComposedOutputDesc(handle, &composed2, &desc), 0},
        {"composed without any source", Api::addComposedOutputDesc(handle, &composed1, &empty), 12},
        {"composed with an unknown source", Api::addComposedOutputDesc(handle, &composed1, &unknown), 12},
        {"composed without whole source", Api::addComposedOutputDesc(handle, &composed1, &noWhole), 25},
        {"composed with sizes of two signs", Api::addComposedOutputDesc(handle, &composed1, &badSize), 3},
        {"turn on an output (all were off)", Api::selectOutput(handle, 1, 201), 0},
        {"turn off an output never turned on", Api::selectOutput(handle, 0, 200), 12},
        {"turn off an output turned on", Api::selectOutput(handle, 0, 201), 0},
        {"turn on a composed output", Api::selectOutput(handle, 1, 204), 12},
        {"bad selection mode", Api::selectOutput(handle, 3, 201), 3},
        {"format of an image output", Api::setOutputFormat(handle, 101, 2, -1), 0},
        {"format of an unknown output", Api::setOutputFormat(handle, 77, 2, 1), 12},
    };
    for (const Call& call : calls)
        EXPECT_EQ(call.result, call.expected) << call.what;
    // Composed outputs take the uids after the largest output uid, one after the other.
    EXPECT_EQ(composed1, 203u);
    EXPECT_EQ(composed2, 204u);
}

TEST_F(Wiring, AliasesAreOneStepAndValuesReachTheFollowers)
{
    addBoth();
    // 21 follows 10, then 10 follows 20: 21 follows 20 directly; 10 is bound now.
    EXPECT_EQ(Api::aliasInput(handle, 10, 21), 0);
    EXPECT_EQ(Api::aliasInput(handle, 20, 10), 0);
    EXPECT_EQ(Api::aliasInput(handle, 30, 10), 19);
    EXPECT_EQ(Api::setInputValue(handle, 21, nullptr), 19);
    const auto& core = handle->linker()->core;
    EXPECT_EQ(core.inputAliases(), (std::map<uint32_t, uint32_t>{{10, 20}, {21, 20}}));
    // A value for the followed input goes to its followers, whose aliases end.
    const std::array<uint32_t, 4> value{floatBits(0.75f), 0, 0, 0};
    EXPECT_EQ(Api::setInputValue(handle, 20, value.data()), 0);
    EXPECT_TRUE(core.inputAliases().empty());
    ASSERT_EQ(core.inputValues().size(), 3u);
    for (const auto& [uid, stored] : core.inputValues()) {
        EXPECT_EQ(stored.useDefault, 0) << uid;
        EXPECT_EQ(stored.words, value) << uid;
    }
    linkAndParse();
    // Every float input got its value: none stays open.
    EXPECT_EQ(graph.inputs.size(), 2u); // 22 and 23
}

TEST_F(Wiring, FollowersReadTheFollowedInput)
{
    addBoth();
    EXPECT_EQ(Api::aliasInput(handle, 20, 21), 0);
    linkAndParse();
    // Nodes 0-1 of A, 2-4 of B: node 3 (B's node 1) reads input 20 now.
    ASSERT_TRUE(input(20));
    EXPECT_EQ(input(20)->users, (std::vector<uint32_t>{2, 3}));
    EXPECT_FALSE(input(21)) << "a follower is not an open input";
}

// A connection rewrites the input's first reader into a node reading the output's node; the
// output is no longer exported.
TEST_F(Wiring, ConnectionsWriteTheRecordOfTheSourceKinds)
{
    struct Case
    {
        uint32_t inputUid;
        uint32_t outputUid;
        uint32_t reader; // node number of the rewritten reader in the linked buffer
        uint32_t source; // node number of the output's node
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        // Colour reads colour: kind 5, size 0x88, flags 0 and 2, 0x1F, then the node.
        {20, 100, 2, 0, {0x02008805, 0x0000001F, 0}},
        // Grayscale reads grayscale: kind 4.
        {21, 101, 3, 1, {0x02008804, 0x0000001F, 1}},
        // Colour reads grayscale: kind 1 over a 16-byte constant key block.
        {20, 101, 2, 1, {0x20008801, 1, 0x00000002}},
        // Grayscale reads colour: kind 6.
        {21, 100, 3, 0, {0x00008806, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputUid << " <- " << c.outputUid);
        Api::ApiHandle* fresh = nullptr;
        ASSERT_EQ(Api::createHandle(&fresh, context), 0);
        std::swap(fresh, handle);
        addBoth();
        ASSERT_EQ(Api::connectInput(handle, c.inputUid, c.outputUid), 0);
        linkAndParse();
        EXPECT_FALSE(output(c.outputUid));
        EXPECT_EQ(record(c.reader, c.words.size()), c.words);
        EXPECT_EQ(dependencies(c.reader), (std::vector<uint32_t>{c.source}));
        if (c.words[0] == 0x20008801) {
            // The piece reference after the node reference names the key block.
            const uint32_t at = graph.nodes.at(c.reader).recordOffset;
            uint32_t keys = 0;
            std::memcpy(&keys, linked + at + 12, 4);
            ASSERT_LE(keys + 16, linkedSize);
            std::vector<uint8_t> block(linked + keys, linked + keys + 16);
            EXPECT_EQ(block, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0xFF, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0, 0x80}));
        }
        std::swap(fresh, handle);
        Api::releaseHandle(fresh);
    }
}

TEST_F(Wiring, SelectionKeepsOrRemovesOutputsAndTheirNodes)
{
    struct Case
    {
        std::vector<std::pair<int, uint32_t>> calls; // {mode, uid}
        std::vector<uint32_t> exported;
        size_t nodes;
    };
    const Case cases[] = {
        {{}, {100, 101, 200, 201, 202}, 5},
        {{{0, 201}}, {100, 101, 200, 202}, 4},
        {{{2, 0}, {1, 100}}, {100}, 1},
        {{{0, 0}}, {}, 0},
    };
    for (const Case& c : cases) {
        Api::ApiHandle* fresh = nullptr;
        ASSERT_EQ(Api::createHandle(&fresh, context), 0);
        std::swap(fresh, handle);
        addBoth();
        for (const auto& [mode, uid] : c.calls)
            ASSERT_EQ(Api::selectOutput(handle, mode, uid), 0);
        linkAndParse();
        EXPECT_EQ(exportedUids(), c.exported);
        EXPECT_EQ(graph.nodes.size(), c.nodes);
        std::swap(fresh, handle);
        Api::releaseHandle(fresh);
    }
}

TEST_F(Wiring, OutputFormatsAreRewrittenInTheGraphThatHoldsTheOutput)
{
    addBoth();
    ASSERT_EQ(Api::setOutputFormat(handle, 101, 2, -1), 0); // keeps the low part 1
    ASSERT_EQ(Api::setOutputFormat(handle, 200, 3, 4), 0);
    linkAndParse();
    ASSERT_TRUE(output(101) && output(200) && output(100));
    EXPECT_EQ(output(101)->format, 0x21u);
    EXPECT_EQ(output(200)->format, 0x34u);
    EXPECT_EQ(output(100)->format, 0x21u) << "unchanged";
}

// A composed output over outputs of both graphs: one shuffle per extra source node, then
// a range and a resize node.
TEST_F(Wiring, ComposedOutputsAppendTheirNodes)
{
    addBoth();
    Api::ComposedOutputDesc desc{};
    desc.formatHigh = 3;
    desc.formatLow = 20; // counts as 15
    desc.mode = 1;
    desc.width = 100;
    desc.height = 30;
    desc.explicitChannels = 1;
    desc.channels[0] = {100, 2, 0.0f, 1.0f};
    desc.channels[1] = {200, 7, 0.0f, 1.0f}; // channel 7 reads channel 3
    desc.channels[2] = {101, 0, 1.0f, 0.0f}; // swapped range
    desc.channels[3] = {0, 0, 0.0f, 0.0f};   // no source
    desc.useRanges = 1;
    uint32_t uid = 0;
    ASSERT_EQ(Api::addComposedOutputDesc(handle, &uid, &desc), 0);
    linkAndParse();
    // Nodes 0-4 of the graphs, then two shuffles, the range and the resize node.
    ASSERT_EQ(graph.nodes.size(), 9u);
    const auto* composed = output(uid);
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->node, 8u);
    EXPECT_EQ(composed->format, (3u << 4) | 15u);
    // First shuffle: A = node 0 (first source), B = node 1 (the smallest other source).
    EXPECT_EQ(record(5, 4), (std::vector<uint32_t>{0x00008807, 0x00040302, 0, 1}));
    // Second: keeps the first's channels, takes channel 3 of node 2 into channel 1.
    EXPECT_EQ(record(6, 4), (std::vector<uint32_t>{0x00008807, 0x03020700, 5, 2}));
    EXPECT_EQ(dependencies(6), (std::vector<uint32_t>{5, 2})) << "inputs A and B, in that order";
    // Range: both constant sets (the swapped channel), low/high with channel 2 swapped.
    EXPECT_EQ(record(7, 14), (std::vector<uint32_t>{
                                 0x0A00881F, 6, floatBits(0), floatBits(0), floatBits(0), floatBits(0), floatBits(1),
                                 floatBits(1), floatBits(1), floatBits(1), floatBits(0), floatBits(0), floatBits(1),
                                 floatBits(0)}));
    EXPECT_EQ(record(7, 18).back(), floatBits(0)) << "valueA of the channel without source";
    // Resize to 100 x 30: size byte (7 << 4) | 5, mode 1.
    EXPECT_EQ(record(8, 3), (std::vector<uint32_t>{0x14067505, 0, 7}));
}

// ---------------------------------------------------------------------------------------
// The composition pass on a hand-built pass context: selectors and constant channels.

struct Composition : ::testing::Test
{
    std::array<uint64_t, 5> options{0, 0, 0, 0, 0x103};
    Detail::LinkSettings settings{0x13, options.data(), nullptr};
    Detail::InputValueTable values;
    std::unique_ptr<Detail::PassContext> pass = std::make_unique<Detail::PassContext>(settings, values);

    Composition()
    {
        // Three colour source nodes with outputs 1, 2 and 3.
        for (uint32_t i = 0; i < 3; ++i) {
            Detail::NodeEntry& node = pass->nodes.emplace_back();
            node.header = 0x8803;
            node.globalIndex = i;
            pass->outputs[i + 1] = Detail::OutputEntry{5, 0x21, i, i + 1, Detail::OutputEntry::Exported};
        }
    }

    std::vector<uint8_t> bytesOf(uint32_t node) const
    {
        const Detail::Piece& piece = *pass->nodes.at(node).record;
        return {piece.data(), piece.data() + piece.length};
    }
};

TEST_F(Composition, SelectorsFollowTheSourceNodes)
{
    struct Case
    {
        std::array<std::pair<uint32_t, uint32_t>, 4> sources; // {output uid, channel}
        std::vector<std::array<uint8_t, 4>> selectors;        // per shuffle node
        std::vector<std::vector<uint32_t>> references;        // node references per shuffle
    };
    const Case cases[] = {
        // One source, channels 0-3: one shuffle reading it twice.
        {{{{1, 0}, {1, 1}, {1, 2}, {1, 3}}}, {{0, 1, 2, 3}}, {{0, 0}}},
        // Two sources: channels of the second through input B.
        {{{{1, 3}, {2, 0}, {1, 1}, {2, 2}}}, {{3, 4, 1, 6}}, {{0, 1}}},
        // Three sources: a second shuffle keeps the first's channels.
        {{{{1, 0}, {2, 1}, {3, 2}, {3, 3}}}, {{0, 5, 2, 3}, {0, 1, 6, 7}}, {{0, 1}, {3, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        pass->nodes.resize(3);
        Detail::ComposedOutput composed;
        composed.uid = 9;
        composed.desc.explicitChannels = 1;
        for (int j = 0; j < 4; ++j)
            composed.desc.channels[j] = {c.sources[j].first, c.sources[j].second, 0.0f, 1.0f};
        pass->outputs.erase(9);
        pass->composeOutput(composed);
        ASSERT_EQ(pass->nodes.size(), 3 + c.selectors.size()) << "no range or resize node";
        for (size_t s = 0; s < c.selectors.size(); ++s) {
            const std::vector<uint8_t> bytes = bytesOf(uint32_t(3 + s));
            ASSERT_EQ(bytes.size(), 16u);
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{7, 0x88, 0, 0}));
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8),
                      std::vector<uint8_t>(c.selectors[s].begin(), c.selectors[s].end()));
            std::vector<uint32_t> references;
            for (const auto& ref : pass->nodes[3 + s].record->refs)
                references.push_back(uint32_t(ref.value));
            EXPECT_EQ(references, c.references[s]);
        }
        EXPECT_EQ(pass->outputs.at(9).node, uint32_t(2 + c.selectors.size()));
        EXPECT_EQ(pass->outputs.at(9).format, 0u) << "format parts 0 and 0";
    }
}

TEST_F(Composition, ConstantChannelsAndExistingUids)
{
    Detail::ComposedOutput composed;
    composed.uid = 1; // already an output: the entry stays, the nodes are still made
    composed.desc.explicitChannels = 1;
    composed.desc.useRanges = 1;
    composed.desc.channels[0] = {1, 0, 0.25f, 0.25f}; // a constant: not read from the source
    composed.desc.channels[1] = {2, 1, 0.0f, 1.0f};
    composed.desc.channels[2] = {2, 2, 0.0f, 1.0f};
    composed.desc.channels[3] = {2, 3, 0.0f, 1.0f};
    pass->composeOutput(composed);
    ASSERT_EQ(pass->nodes.size(), 5u) << "one shuffle and the range node";
    const std::vector<uint8_t> shuffle = bytesOf(3);
    EXPECT_EQ(std::vector<uint8_t>(shuffle.begin() + 4, shuffle.begin() + 8), (std::vector<uint8_t>{0, 5, 6, 7}));
    const std::vector<uint8_t> range = bytesOf(4);
    ASSERT_EQ(range.size(), 8u + 32 + 16 + 16);
    EXPECT_EQ(range[3], 2 | 8);
    std::vector<float> floats((range.size() - 8) / 4);
    std::memcpy(floats.data(), range.data() + 8, range.size() - 8);
    EXPECT_EQ(floats, (std::vector<float>{0.25f, 0, 0, 0, 0.25f, 1, 1, 1, 0.25f, 0, 0, 0, 0.25f, 1, 1, 1}));
    EXPECT_EQ(pass->outputs.at(1).node, 0u);
}

// A function-driven node (header bit 16) keeps its function reference in the records the
// passes write, except behind a resize to a new size.
TEST_F(Composition, FunctionDrivenNodesCarryTheirFunctionReference)
{
    for (Detail::NodeEntry& node : pass->nodes) {
        node.header |= 1u << 16;
        node.functionRef.word = 0x1234;
    }
    // Colour node 2 reads input 50; connected to the grayscale output 4 of node 3.
    Detail::NodeEntry& gray = pass->nodes.emplace_back();
    gray.header = 0x8802;
    gray.globalIndex = 3;
    pass->outputs[4] = Detail::OutputEntry{5, 0x11, 3, 4, Detail::OutputEntry::Exported};
    Detail::InputEntry& input = pass->inputs[50];
    input.uid = 50;
    input.users.push_back(2);
    pass->connect(50, 4);
    const std::vector<uint8_t> record = bytesOf(2);
    ASSERT_EQ(record.size(), 20u);
    EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + 4), (std::vector<uint8_t>{1, 0x88, 0x10, 0x20}));
    uint32_t last = 0;
    std::memcpy(&last, record.data() + 16, 4);
    EXPECT_EQ(last, 0x1234u);
    EXPECT_EQ(pass->nodes[2].dependencies.back(), 3u);
    EXPECT_TRUE(input.flags & Detail::InputEntry::Bound);
    EXPECT_FALSE(pass->outputs.at(4).flags & Detail::OutputEntry::Exported);
    EXPECT_TRUE(pass->pruneOutputs);

    Detail::ComposedOutput composed;
    composed.uid = 9;
    composed.desc.wholeSource = 1;
    composed.desc.formatHigh = -1;
    composed.desc.formatLow = -1;
    composed.desc.mode = 2;
    for (uint32_t j = 0; j < 4; ++j)
        composed.desc.channels[j] = {1, j, 0.0f, 1.0f};
    pass->composeOutput(composed);
    ASSERT_EQ(pass->nodes.size(), 6u) << "a shuffle and a resize keeping the size";
    EXPECT_EQ(bytesOf(4).size(), 20u);
    const std::vector<uint8_t> resize = bytesOf(5);
    ASSERT_EQ(resize.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(resize.begin(), resize.begin() + 4),
              (std::vector<uint8_t>{5, 0x88, 6, ((2 | 4) << 2) | 1}));
    EXPECT_EQ(pass->outputs.at(9).flags, Detail::OutputEntry::Exported | Detail::OutputEntry::Flagged);
    EXPECT_EQ(pass->outputs.at(9).format, 0x21u) << "both parts from the whole source";
}

} // namespace
