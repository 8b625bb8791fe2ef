// The link's passes on hand-built pass contexts: the function context of a node, the
// variable order, the graph intake's tables, the main emission pass (header bytes, input
// packing, node flags, references, tails) checked against the engine's validator, and the
// output map pass.

#include "linker/core/LinkFailure.h"
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/passes/PassContext.h"
#include "platform/quelm_engine/src/LinkedGraph.h"
#include "package/io/assembly/AssemblyReader.h"
#include "support/LinkerAssemblies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using namespace Dyx::Linker::Detail;

namespace {

constexpr uint32_t Hole = 0xFFDDFFDD;
constexpr uint32_t Pad = 0xFFFFFFFF;

uint32_t wordsOf(const uint8_t* at)
{
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

std::vector<uint32_t> wordsOf(const ByteBuffer& buffer, uint64_t from, uint64_t count)
{
    std::vector<uint32_t> words(count);
    std::memcpy(words.data(), buffer.data() + from, count * 4);
    return words;
}

struct LinkPasses : ::testing::Test
{
    // Option 4 holds only the mode and SSE4.1 bits: the target word does not depend on the
    // machine running the test.
    std::array<uint64_t, 5> options{0, 0, 0, 0, 0x103};
    LinkSettings settings{0x13, options.data(), nullptr};
    InputValueTable values;
    std::unique_ptr<PassContext> pass = std::make_unique<PassContext>(settings, values);
    ByteBuffer linked;

    // A node whose record is the four header bytes and one body word (by default one of
    // its own).
    uint32_t addNode(uint32_t kind, std::vector<uint32_t> dependencies = {}, uint32_t flags = 0, int32_t row = -1,
                     std::optional<uint32_t> body = std::nullopt)
    {
        const uint32_t index = uint32_t(pass->nodes.size());
        NodeEntry& node = pass->nodes.emplace_back();
        node.header = kind | 0x8800;
        node.flags = flags;
        node.globalIndex = index;
        node.localIndex = index;
        node.row = row;
        node.dependencies.assign(dependencies.begin(), dependencies.end());
        node.record = &pass->pieces.allocate(4);
        PieceWriter writer;
        writer.open(*node.record, pass->mainStore);
        writer.reserve(8);
        writer.put8(uint8_t(kind));
        writer.put8(0x88);
        writer.put16(0);
        writer.put32(body.value_or(0xB0D40000 | index));
        writer.close();
        return index;
    }

    InputEntry& addInput(uint32_t uid, uint32_t type, std::array<uint32_t, 4> value = {}, uint32_t flags = 0,
                         std::vector<uint32_t> users = {}, int32_t row = -1)
    {
        InputEntry& input = pass->inputs[uid];
        input.type = type;
        input.uid = uid;
        input.value = value;
        input.flags = flags;
        input.users.assign(users.begin(), users.end());
        input.row = row;
        input.index = uint32_t(pass->inputs.size() - 1);
        return input;
    }

    void addOutput(uint32_t uid, uint32_t node, uint32_t flags = OutputEntry::Exported)
    {
        pass->outputs[uid] = OutputEntry{5, 0x10, node, uid, flags};
    }

    // Emits and runs the engine's validator over the result.
    Vornik::QuelmCpu::LinkedGraph emitAndValidate()
    {
        pass->emit(linked);
        Vornik::QuelmCpu::LinkedGraph graph;
        const auto error = Vornik::QuelmCpu::parseLinkedGraph(linked.data(), linked.size(), graph);
        EXPECT_TRUE(error.ok()) << error.message;
        return graph;
    }
};

// ---------------------------------------------------------------------------------------
// Function context of a node

struct FunctionContextTest : LinkPasses
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64, 0);
    Dyx::Vuv::UnpackedData data;
    Dyx::Vuv::AssemblyDefinition view;
    VariableTable variables;

    FunctionContextTest()
    {
        data.data = bytes.data();
        data.size = bytes.size();
        pass->nodes.resize(16);
    }

    std::unique_ptr<DynCl::FunctionContext> contextFor(uint32_t base, uint32_t nodeIndex)
    {
        return std::make_unique<DynCl::FunctionContext>(base, nodeIndex, *pass, data, view, variables, 9);
    }
};

TEST_F(FunctionContextTest, HandsOutDenseSamplerSlotsPerFunction)
{
    auto context = contextFor(0, 1);
    const uint32_t inputs[4] = {0, 2, 3, 5};
    context->setInputs(inputs, 4);
    EXPECT_EQ(context->samplerSlot(3), 0u);
    EXPECT_EQ(context->samplerSlot(1), 1u);
    EXPECT_EQ(context->samplerSlot(3), 0u);
    EXPECT_EQ(pass->nodeScratch.samplerOrder, (std::vector<uint32_t>{3, 1}));
    EXPECT_EQ(&context->inputNode(3), &pass->nodes[5]);
    context->setInputs(inputs, 4);
    EXPECT_EQ(context->samplerSlot(1), 0u) << "the next function of the node numbers again from 0";
    EXPECT_THROW(context->inputNode(4), std::out_of_range);
}

TEST_F(FunctionContextTest, RecordsInputUsersAsTheTextAsks)
{
    addInput(10, 0, {7, 0, 0, 0}, 0, {}, 0);            // open, listed graph
    addInput(11, 4, {9, 0, 0, 0}, InputEntry::Bound, {}, 0); // bound, listed graph
    addInput(12, 4, {3, 0, 0, 0}, InputEntry::Bound, {}, -1); // bound, graph not listed
    auto context = contextFor(4, 2);                           // node 6

    EXPECT_EQ(context->findBoundInputAndRecordUse(10), nullptr);
    EXPECT_TRUE(pass->inputs[10].users.empty()) << "an open input records nothing here";
    EXPECT_EQ(context->findBoundInputAndRecordUse(99), nullptr);
    const uint32_t* words = context->findBoundInputAndRecordUse(11);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words[0], 9u);
    context->findBoundInputAndRecordUse(11);
    EXPECT_EQ(pass->inputs[11].users.size(), 2u) << "recorded every time it is asked";
    ASSERT_NE(context->findBoundInputAndRecordUse(12), nullptr);
    EXPECT_TRUE(pass->inputs[12].users.empty()) << "no users for a graph not in the output map";

    EXPECT_TRUE(context->recordInputUse(10));
    EXPECT_TRUE(context->recordInputUse(10));
    EXPECT_EQ(pass->inputs[10].users.size(), 1u) << "twice in a row records once";
    EXPECT_EQ(pass->inputs[10].users[0], 6u);
    EXPECT_FALSE(context->recordInputUse(99));
}

TEST_F(FunctionContextTest, CountersAndBindingsGrowThePartsOfTheParameterBlock)
{
    auto context = contextFor(0, 0);
    pass->counters.class2Words = 12;
    context->raiseCounter(2, 9);
    EXPECT_EQ(pass->counters.class2Words, 12);
    context->raiseCounter(2, 12);
    EXPECT_EQ(pass->counters.class2Words, 13);

    pass->counters.class1Words = 5; // the first graph's variable words
    pass->beginGraph();
    DynCl::FunctionUses uses;
    EXPECT_EQ(context->addBinding(uses, 1, 2), 7);
    EXPECT_EQ(pass->counters.class1Words, 8);
    ASSERT_EQ(uses.variableAccesses.size(), 1u);
    EXPECT_EQ(uses.variableAccesses[0], (DynCl::VariableAccess{1, 2}));

    EXPECT_THROW(context->raiseCounter(3, 0xFFFF), LinkFailure) << "a slot past the 16-bit counters";
    EXPECT_THROW(context->addBinding(uses, 1, 0xFFFF - 5), LinkFailure) << "moved past the counters";
    EXPECT_EQ(pass->counters.class1Words, 8) << "a refused slot changes nothing";
    EXPECT_EQ(uses.variableAccesses.size(), 1u);

    appendIfNotLast(uses, 4);
    appendIfNotLast(uses, 4);
    appendIfNotLast(uses, 5);
    appendIfNotLast(uses, 4);
    EXPECT_EQ(uses.inputUids, (std::vector<uint32_t>{4, 5, 4}));
}

TEST_F(FunctionContextTest, MeasuresBlocksAndSeesRenamedUids)
{
    // Two entries: a 3-unit constant (type 4) and a 4-unit input uid (type 2), the uid at
    // the first aligned word after its descriptor.
    const uint16_t head[] = {2, uint16_t(4 | (2 << 10)), 0, 0, uint16_t(2 | (3 << 10)), 0, 0, 0};
    std::memcpy(bytes.data(), head, sizeof head);
    const uint32_t uid = 600;
    std::memcpy(bytes.data() + 12, &uid, 4);
    auto context = contextFor(0, 0);

    DynCl::BlockSpan span;
    ASSERT_TRUE(context->describeBlock(bytes.data(), span));
    EXPECT_EQ(span.length, 16u);
    EXPECT_FALSE(span.remapped);
    EXPECT_EQ(context->remapUid(600), 600u) << "a uid that got no new value";

    view.inputRenames[600] = 0x80000010;
    ASSERT_TRUE(context->describeBlock(bytes.data(), span));
    EXPECT_TRUE(span.remapped);
    EXPECT_EQ(context->remapUid(600), 0x80000010u);

    ASSERT_TRUE(context->describeBlock(bytes.data() + 40, span)) << "a block of no entries";
    EXPECT_EQ(span.length, 2u);
    EXPECT_FALSE(span.remapped);

    const uint16_t runaway[] = {1, uint16_t(4 | (63 << 10))};
    std::memcpy(bytes.data() + 56, runaway, sizeof runaway);
    EXPECT_FALSE(context->describeBlock(bytes.data() + 56, span)) << "an entry running past the data";
}

TEST_F(FunctionContextTest, SharesFunctionsAcrossGraphsUnlessTheyUseRenamedUidsOrVariables)
{
    auto context = contextFor(0, 0);
    auto keyOf = [&](uint8_t code, bool remapped) {
        FunctionKey key;
        EXPECT_TRUE(context->describeSeed(key));
        key.code.bytes = {1, 0, code, 0};
        key.code.remapped = remapped;
        return key;
    };
    auto [plain, plainNew] = context->findOrAddFunction(keyOf(4, false));
    EXPECT_TRUE(plainNew);
    auto [renamed, renamedNew] = context->findOrAddFunction(keyOf(5, true));
    EXPECT_TRUE(renamedNew);
    auto [variable, variableNew] = context->findOrAddFunction(keyOf(6, false));
    EXPECT_TRUE(variableNew);
    variable->uses.variableAccesses.push_back({1, 0});
    EXPECT_EQ(context->findOrAddFunction(keyOf(4, false)).first, plain);
    EXPECT_FALSE(context->findOrAddFunction(keyOf(4, false)).second);

    dropVariableFunctions(pass->functionTable);
    pass->beginGraph();
    EXPECT_FALSE(context->findOrAddFunction(keyOf(4, false)).second) << "found again by a later graph";
    EXPECT_TRUE(context->findOrAddFunction(keyOf(5, true)).second) << "a renamed uid means another input there";
    EXPECT_TRUE(context->findOrAddFunction(keyOf(6, false)).second) << "variables belong to one graph";
}

// ---------------------------------------------------------------------------------------
// Variable order

TEST_F(FunctionContextTest, ReadsDependOnTheLastWriterOfTheirGraph)
{
    struct Access
    {
        uint32_t node;
        bool write;
        uint16_t slot;
    };
    struct Case
    {
        const char* name;
        std::vector<Access> accesses;
        std::vector<uint32_t> dependencies; // of the last node
        size_t messages;
    };
    const Case cases[] = {
        {"write then read", {{10, true, 5}, {12, false, 5}}, {10}, 0},
        {"two reads in a row", {{10, true, 5}, {12, false, 5}, {12, false, 5}}, {10}, 0},
        {"read before any write", {{12, false, 3}}, {}, 1},
        {"the last writer wins", {{7, true, 3}, {9, true, 3}, {11, false, 3}}, {9}, 0},
        {"slot past the table", {{7, true, 2}, {11, false, 4}}, {}, 1},
        {"read back in the writing node", {{7, true, 1}, {7, false, 1}}, {}, 0},
    };
    for (const Case& c : cases) {
        variables.clear();
        const size_t before = settings.messages().entries().size();
        std::unique_ptr<DynCl::FunctionContext> context;
        for (const Access& a : c.accesses) {
            if (!context || context->globalIndex() != a.node)
                context = contextFor(0, a.node);
            context->accessVariable(a.write, a.slot);
        }
        EXPECT_EQ(pass->nodeScratch.dependencies, c.dependencies) << c.name;
        ASSERT_EQ(settings.messages().entries().size() - before, c.messages) << c.name;
        if (c.messages) {
            const auto& message = settings.messages().entries().back();
            EXPECT_EQ(message.code, 12292) << c.name;
            EXPECT_EQ(message.severity, 0) << c.name;
            EXPECT_EQ(message.text, "variable GET before being SET, possible cache injection issue");
        }
    }
}

TEST_F(FunctionContextTest, ReplaysTheUsesOfAReusedFunction)
{
    addInput(10, 0);
    auto writer = contextFor(0, 3);
    DynCl::FunctionUses uses{{10, 77}, {{1, 0}}};
    writer->recordFunctionUses(uses);
    auto reader = contextFor(0, 4);
    reader->recordFunctionUses(DynCl::FunctionUses{{10, 10}, {{0, 0}}});
    EXPECT_EQ(pass->inputs[10].users, (decltype(pass->inputs[10].users){3, 4}));
    EXPECT_EQ(pass->nodeScratch.dependencies, (std::vector<uint32_t>{3}));
}

// ---------------------------------------------------------------------------------------
// Graph intake

TEST(GraphIntake, ClampsNodeSizesToTheHostLimit)
{
    std::array<uint64_t, 5> options{};
    LinkSettings settings(0x13, options.data(), nullptr);
    struct Case
    {
        uint32_t header;
        uint32_t limit;
        uint32_t expected;
        size_t messages;
    };
    const Case cases[] = {
        {0x00009300 | 12, 0, 0x00009300 | 12, 0},          // no limit
        {0x00003900 | 12, 255, 0x00003700 | 12, 0},        // (9, 3) becomes (7, 3)
        {0x00007700 | 12, 255, 0x00007700 | 12, 0},        // (7, 7) unchanged
        {0x0F00AA00 | 20, 256, 0x0F008800 | 20, 0},        // other bits stay
        {0x0F00AA00 | 20, 511, 0x0F008800 | 20, 0},        // 511 and 256 agree
        {0x01009900 | 0x20, 255, 0x01009900 | 0x20, 1},    // bitmap compositing keeps its size
        {0x20009900 | 0x21, 255, 0x20009900 | 0x21, 1},
        {0x00009900 | 0x20, 255, 0x00007700 | 0x20, 0},    // kind 0x20 without those bits scales
    };
    for (const Case& c : cases) {
        const size_t before = settings.messages().entries().size();
        EXPECT_EQ(clampNodeSize(c.header, c.limit, settings), c.expected) << std::hex << c.header << " " << c.limit;
        ASSERT_EQ(settings.messages().entries().size() - before, c.messages);
        if (c.messages) {
            EXPECT_EQ(settings.messages().entries().back().code, 12289);
            EXPECT_EQ(settings.messages().entries().back().text,
                      "bitmap compositing node size exceed limit, cannot scale down");
        }
    }
}

TEST_F(LinkPasses, IntakeTakesOutputsInputsAndTheGraphKey)
{
    // Value stream: 600 (type 0) 1 word, 602 (type 5, version 8) 4 words, 604 (type 1) 2 words.
    std::vector<uint32_t> stream{0x11, 0x21, 0x22, 0x23, 0x24, 0x31, 0x32};
    auto unpacked = std::make_shared<Dyx::Vuv::UnpackedData>();
    unpacked->data = reinterpret_cast<const uint8_t*>(stream.data());
    unpacked->size = stream.size() * 4;
    Dyx::Vuv::LoadedDefinition graph;
    graph.unpacked = unpacked;
    graph.contentId = 77;
    graph.index = 1;
    graph.tag = 5;
    graph.formatVersion = 8;
    graph.definition.inputs = {{0, 600}, {0xFFFF, 601}, {5, 602}, {6, 603}, {1, 604}};
    graph.definition.variants.resize(1);
    graph.definition.variants[0].inputValues = unpacked->data;
    values[600] = InputValue{0, {0x99, 0, 0, 0}};
    values[602] = InputValue{0, {0x98, 0, 0, 0}};
    values[604] = InputValue{1, {0x97, 0x96, 0, 0}};

    Dyx::Linker::Api::LinkStatistics statistics{};
    pass->takeGraph(graph, 0, statistics);
    ASSERT_EQ(pass->graphKeys.size(), 1u);
    const OutputMapKey& key = pass->graphKeys[0];
    const std::array<uint32_t, 6> keyWords{key.contentId, key.graphOrdinal, key.setIndex,
                                           key.tag,       key.nodeCount,    key.inputCount};
    EXPECT_EQ(keyWords, (std::array<uint32_t, 6>{77, 1, 0, 5, 0, 5}));
    EXPECT_EQ(pass->findInput(601), nullptr) << "a skipped record takes no entry";
    struct Expected
    {
        uint32_t uid, index, flags;
        std::array<uint32_t, 4> value;
    };
    const Expected expected[] = {
        {600, 0, InputEntry::Bound, {0x99, 0, 0, 0}},        // the host's value replaces the default
        {602, 2, 0, {0x21, 0x22, 0x23, 0x24}},               // type 5 ignores the host's value
        {603, 3, 0, {0, 0, 0, 0}},                           // type 6 reads no words
        {604, 4, InputEntry::Bound, {0x31, 0x32, 0, 0}},     // kind byte 1: bound, default kept
    };
    for (const Expected& e : expected) {
        const InputEntry* input = pass->findInput(e.uid);
        ASSERT_NE(input, nullptr) << e.uid;
        EXPECT_EQ(input->index, e.index) << e.uid;
        EXPECT_EQ(input->flags, e.flags) << e.uid;
        EXPECT_EQ(input->value, e.value) << e.uid;
        EXPECT_EQ(input->slot, InputEntry::NoSlot) << e.uid;
        EXPECT_EQ(input->row, 0) << e.uid;
    }

    // The same graph untagged from a version 7 assembly: type 5 reads nothing, row -1.
    graph.tag = 0;
    graph.formatVersion = 7;
    stream = {0x11, 0x31, 0x32};
    graph.definition.variants[0].inputValues = reinterpret_cast<const uint8_t*>(stream.data());
    pass->takeGraph(graph, 0, statistics);
    EXPECT_EQ(pass->graphKeys.size(), 1u);
    EXPECT_EQ(pass->findInput(602)->value, (std::array<uint32_t, 4>{}));
    EXPECT_EQ(pass->findInput(604)->value, (std::array<uint32_t, 4>{0x31, 0x32, 0, 0}));
    EXPECT_EQ(pass->findInput(604)->row, -1);
    EXPECT_EQ(pass->graphCounter, PassContext::FirstGraphCounter + 2);
}

// ---------------------------------------------------------------------------------------
// Main emission pass

TEST(InputPacking, FillsAlignmentHolesAndPads)
{
    struct In
    {
        uint32_t uid, type;
        std::array<uint32_t, 4> value;
        uint32_t flags = 0;
    };
    struct Case
    {
        const char* name;
        std::vector<In> inputs;
        std::vector<uint32_t> words;
        std::vector<uint32_t> slots; // per input, in uid order
        uint32_t inputWords;
    };
    const Case cases[] = {
        {"a scalar after a 3-word input",
         {{1, 2, {1, 2, 3}}, {2, 0, {4}}, {3, 1, {5, 6}}},
         {1, 2, 3, 4, 5, 6, Pad, Pad},
         {16, 19, 20},
         6},
        {"a later scalar fills the hole before a pair",
         {{1, 0, {7}}, {2, 1, {8, 9}}, {3, 0, {10}}},
         {7, 10, 8, 9},
         {16, 18, 17},
         4},
        {"a hole never filled", {{1, 0, {7}}, {2, 1, {8, 9}}}, {7, Hole, 8, 9}, {16, 18}, 4},
        {"a pair takes two chained holes at an even word",
         {{1, 0, {1}}, {2, 2, {2, 3, 4}}, {3, 1, {5, 6}}, {4, 0, {7}}},
         {1, 7, 5, 6, 2, 3, 4, Pad},
         {16, 20, 18, 17},
         7},
        {"type 5 writes zeros, bound inputs and the time input take no words",
         {{1, 5, {1, 2}}, {2, 0, {9}, InputEntry::Bound}, {0x80000000, 0, {3}}},
         {0, 0, Pad, Pad},
         {16, InputEntry::NoSlot, 0},
         2},
    };
    for (const Case& c : cases) {
        std::map<uint32_t, InputEntry> inputs;
        for (const In& in : c.inputs) {
            InputEntry& entry = inputs[in.uid];
            entry.uid = in.uid;
            entry.type = in.type;
            entry.value = in.value;
            entry.flags = in.flags;
        }
        const InputPacking packing = packInputs(inputs, 16);
        EXPECT_EQ(packing.words, c.words) << c.name;
        EXPECT_EQ(packing.inputWords, c.inputWords) << c.name;
        std::vector<uint32_t> slots;
        for (const auto& [uid, entry] : inputs)
            slots.push_back(entry.slot);
        EXPECT_EQ(slots, c.slots) << c.name;
    }
}

TEST_F(LinkPasses, WritesTheHeaderNodeFlagsAndInputTable)
{
    addNode(12, {}, 0x40);     // read by one plain node only: not stored
    addNode(12, {0});          // read by a storing reader that marks its inputs
    addNode(2, {1}, 0x04);     // produces the output
    addOutput(0x500, 2);
    addInput(0x600, 0, {0x3F800000}, 0, {1, 1, 0});
    addInput(0x601, 0, {0x40000000}, InputEntry::Bound, {2});

    const auto graph = emitAndValidate();
    ASSERT_EQ(linked.size(), 160u);
    const std::vector<uint32_t> header{
        0x00014C8E,                         // magic of platform 0x13, one output
        0x500, 0x05000010, 2,               // uid; format, flag, kind; node
        3, 116, 124, 132,                   // node records
        0x00030101,                         // target: code on, level 0x103
        16, 144,                            // input block
        0, 0, 0, 0,                         // no code, no pool
        0, 0, 0,                            // no tail
        2, 0, 1,                            // dependencies
        0x80000000, 1, 1,                   // node information
        0x00010002,                         // 2^2 parameter words, one open input
        0x00100002, 0x600, 0, 1,            // two users, slot 16, uid, users sorted once
    };
    EXPECT_EQ(wordsOf(linked, 0, header.size()), header);
    EXPECT_EQ(wordsOf(linked, 116, 6),
              (std::vector<uint32_t>{0x0040880C, 0xB0D40000, 0x0000888C, 0xB0D40001, 0x00008802, 0xB0D40002}))
        << "0x40 in byte 2 of the unstored node, 0x80 in byte 0 of the node its marking reader reads";
    EXPECT_EQ(wordsOf(linked, 144, 4), (std::vector<uint32_t>{0x3F800000, Pad, Pad, Pad}));

    EXPECT_EQ(graph.nodes.size(), 3u);
    ASSERT_EQ(graph.inputs.size(), 1u);
    EXPECT_EQ(pass->nodes[0].flags & 0x3F, 0x21u) << "kept, has a reader";
    EXPECT_EQ(pass->nodes[1].flags & 0x3F, 0x39u) << "kept, read by a marking storing reader";
    EXPECT_EQ(pass->nodes[2].flags & 0x3F, 0x15u) << "kept, stored for its output";
    EXPECT_EQ(pass->inputs[0x601].users.size(), 1u) << "a bound input keeps its recording order";
}

TEST_F(LinkPasses, LinkingTheSameContextTwiceGivesTheSameBytes)
{
    auto build = [this] {
        pass = std::make_unique<PassContext>(settings, values);
        addNode(12);
        addNode(20, {0});
        addOutput(0x500, 1);
        addInput(0x600, 2, {1, 2, 3});
        pass->emit(linked);
        return std::vector<uint8_t>(linked.data(), linked.data() + linked.size());
    };
    const auto first = build();
    EXPECT_EQ(build(), first);
}

TEST_F(LinkPasses, PrunesWhatNoExportedOutputNeeds)
{
    addNode(12);                     // read by the kept node
    addNode(12);                     // nobody needs it
    addNode(20, {0});                // the exported output's node
    addNode(12);                     // the output turned off
    addOutput(0x500, 2);
    addOutput(0x501, 3, 0);
    addInput(0x600, 0, {}, 0, {0, 1, 2, 3});
    pass->pruneOutputs = true;

    const auto graph = emitAndValidate();
    std::vector<uint32_t> numbers;
    for (const NodeEntry& node : pass->nodes)
        numbers.push_back(node.globalIndex);
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 0xFFFFFFFF, 1, 0xFFFFFFFF}));
    ASSERT_EQ(graph.outputs.size(), 1u);
    EXPECT_EQ(graph.outputs[0].node, 1u);
    EXPECT_EQ(graph.dependencies, (std::vector<uint32_t>{0}));
    ASSERT_EQ(graph.inputs.size(), 1u);
    EXPECT_EQ(graph.inputs[0].users, (std::vector<uint32_t>{0, 1})) << "users renumbered, dropped nodes gone";
}

TEST_F(LinkPasses, NumbersMergedNodesAsTheNodeThatStays)
{
    options[1] = 2; // merge nodes with equal records
    addNode(12, {}, 0, -1, 7);
    addNode(12, {}, 0, -1, 7); // the same record: merged into node 0
    addNode(20, {0, 1});
    addOutput(0x500, 2);
    addOutput(0x501, 1);
    addInput(0x600, 0, {}, 0, {0, 1, 2});

    const auto graph = emitAndValidate();
    std::vector<uint32_t> numbers;
    for (const NodeEntry& node : pass->nodes)
        numbers.push_back(node.globalIndex);
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 0, 1}));
    ASSERT_EQ(graph.nodes.size(), 2u);
    ASSERT_EQ(graph.outputs.size(), 2u);
    EXPECT_EQ(graph.outputs[0].node, 1u);
    EXPECT_EQ(graph.outputs[1].node, 0u) << "an output of a merged node names the node that stays";
    EXPECT_EQ(graph.dependencies, (std::vector<uint32_t>{0})) << "the two merged dependencies are one";
    ASSERT_EQ(graph.inputs.size(), 1u);
    EXPECT_EQ(graph.inputs[0].users, (std::vector<uint32_t>{0, 1}));
}

TEST_F(LinkPasses, ListsManyUsersOnlyBelow4095)
{
    addNode(12);
    addOutput(0x500, 0);
    for (uint32_t count : {4094u, 4095u}) {
        addInput(0x600, 0, {}, 0, std::vector<uint32_t>(count, 0));
        // Users are node numbers: give each its own node.
        while (pass->nodes.size() < count)
            addNode(12);
        for (uint32_t i = 0; i < count; ++i)
            pass->inputs[0x600].users[i] = i;
        const auto graph = emitAndValidate();
        ASSERT_EQ(graph.inputs.size(), 1u);
        EXPECT_EQ(graph.inputs[0].userCount(), count);
        EXPECT_EQ(graph.inputs[0].users.size(), count == 4095 ? 0u : 4094u);
        pass = std::make_unique<PassContext>(settings, values);
        addNode(12);
        addOutput(0x500, 0);
    }
}

TEST_F(LinkPasses, PlacesTailPiecesOn64ByteBoundaries)
{
    addNode(12);
    addOutput(0x500, 0);
    for (uint32_t length : {10u, 64u, 65u}) {
        Piece& tail = pass->pieces.allocate(4);
        PieceWriter writer;
        writer.open(tail, pass->mainStore);
        writer.reserve(length);
        for (uint32_t i = 0; i < length; ++i)
            writer.put8(uint8_t(length));
        writer.close();
        pass->tailPieces.push_back(&tail);
    }
    const auto graph = emitAndValidate();
    const uint32_t tailTable = wordsOf(linked, 4 + 12 + 4 + 4 + 4 + 24 + 4, 1)[0];
    const uint32_t tailStart = wordsOf(linked, 4 + 12 + 4 + 4 + 4 + 24 + 8, 1)[0];
    EXPECT_EQ(tailStart % 64, 0u);
    EXPECT_EQ(wordsOf(linked, tailTable, 6), (std::vector<uint32_t>{0, 0, 64, 0, 128, 0}));
    EXPECT_EQ(linked.size(), tailStart + 128 + 65);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(linked.data()[tailStart + 64 * k], uint8_t(std::array<uint32_t, 3>{10, 64, 65}[k]));
    EXPECT_EQ(graph.tailPieces.size(), 3u);
}

TEST_F(LinkPasses, ResolvesTheReferenceKindsAfterLayout)
{
    addNode(12);
    addOutput(0x500, 0);
    addInput(0x600, 0, {5});
    pass->counters.class1Words = 2;
    pass->counters.class2Words = 3;
    pass->counters.class3Words = 1;
    DynCl::ConstantEntry row;
    row.lanes = {1, 2, 3, 4};
    row.width = row.widestWidth = 4;
    DynCl::ConstantEntry single;
    single.lanes = {3, 3, 3, 3};
    single.width = single.widestWidth = 1;
    pass->compileUnit.constants = {row, single};

    struct Ref
    {
        int32_t kind;
        uint64_t value;
        uint32_t own;   // the slot's value before resolution
        uint32_t after; // and after
        bool half;
    };
    // base1 = 16 + 1 input word = 17, base2 = 19, base3 = 22.
    const Ref refs[] = {
        {2, 0, 0, 0, false},        {3, 0x600, 2, 18, true},   {4, 1, 0, 18, true},    {5, 1, 0, 20, true},
        {6, 0, 0, 22, true},        {7, 0x600, 1, 68, false},  {7, 0x999, 2, 8, false}, {8, 0, 0, 68, false},
        {9, 2, 0, 84, false},       {10, 0, 0, 88, false},     {11, 1, 0, 16, false},   {40, 1, 0xAB, 0xAB, false},
    };
    Piece& body = pass->pieces.allocate(4);
    {
        PieceWriter writer;
        writer.open(body, pass->mainStore);
        writer.reserve(4 * std::size(refs));
        for (const Ref& r : refs) {
            if (r.half) {
                writer.putRefU16(r.kind, r.value, uint16_t(r.own));
                writer.put16(0);
            } else {
                writer.putRef(r.kind, r.value, r.own);
            }
        }
        writer.close();
    }
    {
        PieceWriter writer;
        writer.attach(*pass->nodes[0].record);
        writer.skip(4);
        writer.putPieceRef(body);
    }
    const auto graph = emitAndValidate();
    EXPECT_EQ(graph.parameterWordsLog2, 3u) << "7 words of inputs and classes 1-3";
    EXPECT_EQ(graph.pool.size, 64u);
    const uint32_t bodyOffset = wordsOf(linked, graph.nodes[0].recordOffset + 4, 1)[0];
    const std::vector<uint32_t> resolved = wordsOf(linked, bodyOffset, std::size(refs));
    for (size_t i = 0; i < std::size(refs); ++i)
        EXPECT_EQ(resolved[i], refs[i].after) << "kind " << refs[i].kind << " value " << refs[i].value;
    EXPECT_EQ(pass->findInput(0x999), nullptr) << "an unknown uid resolves to slot 0 without a new entry";
    EXPECT_EQ(wordsOf(linked, graph.pool.offset, 5), (std::vector<uint32_t>{1, 2, 3, 4, 3}));
}

TEST_F(LinkPasses, RefusesANodeReferenceOutsideTheNodeTable)
{
    addNode(12);
    addOutput(0x500, 0);
    Piece& body = pass->pieces.allocate(4);
    PieceWriter writer;
    writer.open(body, pass->mainStore);
    writer.reserve(4);
    writer.putRef(2, 7, 0);
    writer.close();
    PieceWriter recordWriter;
    recordWriter.attach(*pass->nodes[0].record);
    recordWriter.skip(4);
    recordWriter.putPieceRef(body);
    recordWriter.detach();
    EXPECT_THROW(pass->emit(linked), LinkFailure);
}

TEST_F(LinkPasses, RefusesDependencyCyclesOfDamagedNodes)
{
    addNode(12);
    addNode(20, {0, 3}); // node 3 reads node 1 back through node 2
    addNode(20, {1});
    addNode(20, {2});
    addOutput(0x500, 3);
    try {
        pass->emit(linked);
        ADD_FAILURE() << "a cycle was linked";
    } catch (const LinkFailure& failure) {
        EXPECT_EQ(failure.code(), 1004);
        const std::string text = failure.what();
        EXPECT_EQ(text.rfind("Corrupt assembly file: the node dependencies form a cycle through node ", 0), 0u) << text;
        EXPECT_NE(text.back(), '0') << "node 0 is not on the cycle: " << text;
    }
}

TEST_F(LinkPasses, RefusesCountsTheHeaderCannotHold)
{
    for (const bool manyOutputs : {true, false}) {
        pass = std::make_unique<PassContext>(settings, values);
        addNode(12);
        addOutput(1, 0);
        for (uint32_t k = 2; k <= 65537; ++k) {
            if (manyOutputs)
                addOutput(k, 0);
            else
                addInput(k, 0);
        }
        try {
            pass->emit(linked);
            ADD_FAILURE() << "no failure with many " << (manyOutputs ? "outputs" : "inputs");
        } catch (const LinkFailure& failure) {
            EXPECT_NE(std::string(failure.what()).find(manyOutputs ? "65537 outputs" : "65536 open inputs"),
                      std::string::npos)
                << failure.what();
        }
    }
}

// ---------------------------------------------------------------------------------------
// Output map pass

TEST_F(LinkPasses, OutputMapListsNodeNumbersOfListedGraphsOnly)
{
    std::string body;
    addNode(12);
    addOutput(0x500, 0);
    pass->emit(linked);
    EXPECT_FALSE(pass->writeOutputMap(body)) << "no graph listed";
    EXPECT_TRUE(body.empty());

    pass = std::make_unique<PassContext>(settings, values);
    pass->graphKeys.push_back(OutputMapKey{77, 0, 0, 5, 3, 0});
    addNode(12, {}, 0, 0);
    addNode(12, {}, 0, 0);
    addNode(20, {0}, 0, 0);
    addNode(12, {}, 0, -1); // made by composition: never in the map
    addOutput(0x500, 2);
    pass->pruneOutputs = true;
    pass->emit(linked);
    ASSERT_TRUE(pass->writeOutputMap(body));
    ASSERT_GE(body.size(), 40u);
    std::vector<uint32_t> words(10);
    std::memcpy(words.data(), body.data(), 40);
    EXPECT_EQ(words[0], 1u) << "one graph";
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + 1, words.begin() + 7), (std::vector<uint32_t>{77, 0, 0, 5, 3, 0}));
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + 7, words.begin() + 10), (std::vector<uint32_t>{0, 0xFFFFFFFF, 1}))
        << "the dropped node keeps 0xFFFFFFFF";
}

// ---------------------------------------------------------------------------------------
// The whole link

TEST(LinkDriver, LinksAFunctionFreeGraphIntoABufferTheEngineAccepts)
{
    std::array<uint64_t, 5> options{0, 0, 0, 0, 0x103};
    // One uniform colour node (its gray value is the word after its header: the input's
    // default 1.0) producing output 500; input 600 stays open.
    const std::string assembly = LinkerTest::assemblyBytes(LinkerTest::GraphSpec({500}, {{0, 600}}, {12}));
    auto linkOnce = [&](std::string& description) {
        LinkerCore core(0x13, options.data(), nullptr);
        EXPECT_TRUE(core.addAssembly(reinterpret_cast<const uint8_t*>(assembly.data()), assembly.size(), 3));
        ByteBuffer buffer;
        EXPECT_TRUE(core.link(buffer, description));
        for (const auto& message : core.settings().messages().entries())
            ADD_FAILURE() << message.code << " " << message.text;
        EXPECT_TRUE(core.graphs().definitions.empty()) << "every graph is consumed";
        return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
    };
    std::string description;
    const std::vector<uint8_t> bytes = linkOnce(description);
    Vornik::QuelmCpu::LinkedGraph graph;
    const auto error = Vornik::QuelmCpu::parseLinkedGraph(bytes.data(), bytes.size(), graph);
    ASSERT_TRUE(error.ok()) << error.message;
    ASSERT_EQ(graph.outputs.size(), 1u);
    EXPECT_EQ(graph.outputs[0].uid, 500u);
    EXPECT_EQ(graph.outputs[0].node, 0u);
    ASSERT_EQ(graph.nodes.size(), 1u);
    EXPECT_EQ(graph.nodes[0].kind, 12u);
    ASSERT_EQ(graph.inputs.size(), 1u);
    EXPECT_EQ(graph.inputs[0].uid, 600u);
    EXPECT_EQ(graph.inputs[0].slot, 16u);
    EXPECT_EQ(wordsOf(bytes.data() + graph.inputBlock.offset), 0x3F800000u) << "the open input's default";
    EXPECT_FALSE(description.empty()) << "a tagged graph is listed in the output map";

    std::string again;
    EXPECT_EQ(linkOnce(again), bytes) << "linking twice gives the same bytes";
    EXPECT_EQ(again, description);
}

TEST(LinkDriver, KeepsAssemblyDataUntilLayoutReadsIt)
{
    // Uniform colour 0 -> curve 1, whose point data is laid out from the assembly bytes. A
    // second data chunk makes the reader copy the chunks into storage of its own, which
    // lives only as long as the assembly's data is held.
    const uint32_t marker = 0xC0FFEE11;
    const std::vector<uint32_t> chunk{
        16, 24,                 // node table
        0x00012345, 1,          // output: image of node 1
        12, 0x3F800000,         // uniform colour, gray 1.0
        44, 0, 0, 40,           // curve reading node 0, no points, point data at byte 40
        marker,                 // the point data: one word for a gray curve
    };
    const std::vector<uint32_t> definition =
        VornikTest::definitionWords({500}, {}, {{false, 0, 0, 2, 0, 8, 44}});
    const std::vector<uint32_t> words =
        VornikTest::buildAssembly({{{{1, chunk}, {1 | (1 << 8), {0}}, {2, definition}}}}, 9, 77);

    std::array<uint64_t, 5> options{0, 0, 0, 0, 0x103};
    LinkerCore core(0x13, options.data(), nullptr);
    ASSERT_TRUE(core.addAssembly(reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4, 1));
    ByteBuffer buffer;
    std::string description;
    ASSERT_TRUE(core.link(buffer, description));
    Vornik::QuelmCpu::LinkedGraph graph;
    const auto error = Vornik::QuelmCpu::parseLinkedGraph(buffer.data(), buffer.size(), graph);
    ASSERT_TRUE(error.ok()) << error.message;
    const uint8_t* begin = buffer.data() + graph.headerSize;
    const uint8_t* end = buffer.data() + buffer.size();
    const uint8_t markerBytes[4] = {0x11, 0xEE, 0xFF, 0xC0};
    EXPECT_NE(std::search(begin, end, markerBytes, markerBytes + 4), end)
        << "the curve's points come from the assembly's bytes";
}

TEST(LinkDriver, RefusesOutputsOfKindsTheEngineDoesNotKnow)
{
    std::array<uint64_t, 5> options{0, 0, 0, 0, 0x103};
    for (uint32_t kind : {6u, 7u, 11u, 15u}) {
        std::vector<uint32_t> words = LinkerTest::assemblyWords(LinkerTest::GraphSpec({500}, {}, {12}));
        // The output's description word: bit 17 makes its low bits the kind.
        auto at = std::find(words.begin(), words.end(), 0x00012345u);
        ASSERT_NE(at, words.end());
        *at = 0x00020000 | kind;
        LinkerCore core(0x13, options.data(), nullptr);
        EXPECT_FALSE(core.addAssembly(reinterpret_cast<const uint8_t*>(words.data()), words.size() * 4, 1)) << kind;
        ASSERT_FALSE(core.settings().messages().empty());
        EXPECT_NE(core.settings().messages().entries().back().text.find("unknown kind " + std::to_string(kind)),
                  std::string::npos)
            << core.settings().messages().entries().back().text;
    }
}

} // namespace
