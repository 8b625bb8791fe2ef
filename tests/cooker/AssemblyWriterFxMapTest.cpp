// The FX-map record and its pattern tree: quadrant, switch, n-way switch and iteration blocks.
#include "AssemblyWriterFixture.h"

#include "cooker/structures/FxMapStruct.h"
#include "cooker/writers/AssemblyDump.h"
#include "package/content/descriptions/DescFilter.h"
#include "tests/support/LogRecorder.h"

#include <algorithm>
#include <sstream>
#include <tuple>

using namespace Zelk::Cooker::Detail;
using namespace WriterTest;
namespace Desc = Zelk::QLMData::Desc;

namespace {

constexpr uint32_t AnyReference = 0xFFFFFFFF; // an expected word: some reference, not 0

// Builds pattern trees inside one FX-map node and follows the references in the written result.
// The usual order is addFxMapNode, addFxNode with the tree's root first, setData and link, then
// write() and the word helpers. Those helpers return copies, so their results outlive the next
// readBack().
class FxMapRecords : public AssemblyWriterFixture
{
protected:
    const Desc::Filter* fxFilter = descriptions->getFilters().getFilter(Desc::FXMAPS).get();
    // Declared before the guard, so the guard is destroyed first and the recorder outlives its
    // time as log target.
    QSharedPointer<VornikTest::LogRecorder> log = QSharedPointer<VornikTest::LogRecorder>::create();
    Zelk::Core::Log::ScopedPushLogDelegate logGuard{log};

    // An FX-map compositing node of the given type whose tree can hold `capacity` nodes.
    CompNodeStruct& addFxMapNode(uint32_t type, size_t capacity = 32)
    {
        CompNodeStruct& node = addFilter(Desc::FXMAPS, 1, type);
        addOutput(node, 7);
        auto fxMap = std::make_shared<FxMapStruct>(&node, "fxmap");
        // The tree is tied together by pointers into these two vectors, and addFxNode returns
        // references into them. Growing past the reserved capacity would move the elements and
        // leave those dangling, so a test must not add more than capacity nodes.
        fxMap->datas.reserve(capacity);
        fxMap->fxNodes.reserve(capacity);
        node.fxMap.push_back(fxMap);
        return node;
    }

    static FxMapStruct& treeOf(CompNodeStruct& node) { return *node.fxMap.front(); }

    FxMapNodesStruct& addFxNode(CompNodeStruct& node, const char* kind, bool withData = false)
    {
        FxMapStruct& fxMap = treeOf(node);
        FxMapNodesStruct& fxNode = fxMap.fxNodes.emplace_back();
        fxNode.node = &node;
        // Counted after the insertion, so uids start at 1.
        fxNode.uid = int(fxMap.fxNodes.size());
        // The kind picks the parameter set: "paramset" is a quadrant, "markov2" a switch,
        // "markovn" an n-way switch, "addnode" an iteration and "passthrough" a dot.
        fxNode.parameterSet = fxFilter->getParametersSet(kind).get();
        if (withData) {
            FxMapDatasStruct& data = fxMap.datas.emplace_back();
            data.node = &node;
            data.uid = fxNode.uid;
            data.parameterSet = fxNode.parameterSet;
            fxNode.data = &data;
        }
        // The first node added becomes the root, whatever is linked later.
        if (!fxMap.root)
            fxMap.root = &fxNode;
        return fxNode;
    }

    // Needs a node made with withData set, because the data pointer is followed without a check.
    template <class T>
    static void setData(FxMapNodesStruct& fxNode, const char* identifier, uint32_t type, T value)
    {
        auto parameter = boost::intrusive_ptr<ParamStruct>(new ParamStruct);
        parameter->owner = fxNode.data;
        parameter->desc = fxNode.data->findParameterDesc(identifier);
        parameter->type = type;
        parameter->value = value;
        fxNode.data->parameters[identifier] = parameter;
    }

    // The parent's output name is stored in its inputs list together with the child. One child may
    // be linked under several outputs or parents, which is how the tests share a block.
    static void link(FxMapNodesStruct& parent, const char* output, FxMapNodesStruct& child)
    {
        parent.inputs.push_back({output, uint32_t(child.uid), 0, &child});
        // Keeps the list ordered by name whatever order a test links in: "outputn" followed by
        // "output0" ends as "output0", "outputn".
        std::sort(parent.inputs.begin(), parent.inputs.end(),
                  [](const auto& a, const auto& b) { return std::strcmp(a.identifier, b.identifier) < 0; });
    }

    // Words of the written assembly: the FX-map record (after its header) and referenced blocks.
    std::vector<uint32_t> recordWords(size_t nodeIndex, size_t count)
    {
        // The index is the node's position in the written definition; the 4 bytes skipped are the
        // header word.
        const auto& loaded = readBack();
        return wordsAt(loaded.definition.variants.front().nodes.at(nodeIndex) + 4, count);
    }
    std::vector<uint32_t> blockWords(uint32_t reference, size_t count)
    {
        const auto& loaded = readBack();
        // 0 stands for no block, so following it counts as a failure.
        EXPECT_TRUE(reference != 0 && loaded.unpacked->contains(reference, 4 * count)) << reference;
        return wordsAt(loaded.unpacked->pointerAt(reference), count);
    }
    // The tree's root block: the second word after the record's header.
    std::vector<uint32_t> rootBlock(size_t nodeIndex, size_t count) { return blockWords(recordWords(nodeIndex, 2)[1], count); }

    static std::vector<uint32_t> wordsAt(const uint8_t* at, size_t count)
    {
        std::vector<uint32_t> words(count);
        std::memcpy(words.data(), at, 4 * count);
        return words;
    }

    // AnyReference in expected stands for any word but 0.
    static void expectWords(std::vector<uint32_t> actual, const std::vector<uint32_t>& expected)
    {
        // Stops just this function, not the calling test; it guards the indexing below.
        ASSERT_EQ(actual.size(), expected.size());
        // Matching words are overwritten with the marker in the copy, so a single comparison can
        // report both lists whole. With {0x10000, AnyReference} expected, {0x10000, 24} passes,
        // while {0x10000, 0} keeps its 0 and fails.
        for (size_t i = 0; i < expected.size(); ++i)
            if (expected[i] == AnyReference && actual[i] != 0)
                actual[i] = AnyReference;
        EXPECT_EQ(actual, expected);
    }

    // Lets one test write several graphs. The recorded log is kept, so texts from earlier graphs
    // are still in it.
    void reset()
    {
        root->nodes.clear();
        root->outputNodes.clear();
        // Otherwise a level raised by one case would carry over and hide what the next one needs.
        formatVersion.reset();
        context.errors.clear();
    }
};

TEST_F(FxMapRecords, QuadrantChildrenAreOneFourOrNoneAndSharedBlocksAreWrittenOnce)
{
    // Root quadrant: two quadrants on outputs 0 and 1, nothing on 2 and 3; both share one leaf
    // on all four of their outputs (one child each); the leaf has neither data nor children.
    CompNodeStruct& node = addFxMapNode(Grayscale);
    FxMapNodesStruct& top = addFxNode(node, "paramset");
    FxMapNodesStruct& left = addFxNode(node, "paramset");
    FxMapNodesStruct& right = addFxNode(node, "paramset");
    FxMapNodesStruct& leaf = addFxNode(node, "paramset");
    // The quadrant header tells how many child words follow: 0x10000 means four, one for each
    // output, 0x20000 means one child used for all four, and neither bit means none.
    link(top, "output0", left);
    link(top, "output1", right);
    for (FxMapNodesStruct* parent : {&left, &right})
        for (const char* output : {"output0", "output1", "output2", "output3"})
            link(*parent, output, leaf);
    ASSERT_TRUE(write());

    const std::vector<uint32_t> rootWords = rootBlock(0, 5);
    // Outputs 2 and 3 have no child but keep their places as 0, so a child's position still names
    // its output.
    expectWords(rootWords, {0x10000, AnyReference, AnyReference, 0, 0});
    const std::vector<uint32_t> leftWords = blockWords(rootWords[1], 2);
    const std::vector<uint32_t> rightWords = blockWords(rootWords[2], 2);
    expectWords(leftWords, {0x20000, AnyReference});
    EXPECT_EQ(leftWords[1], rightWords[1]) << "the shared leaf is one block";
    // A node without data gets no bit for "randominherited" either, hence a plain 0 rather than
    // the 8 seen on quadrants with data.
    EXPECT_EQ(blockWords(leftWords[1], 1), std::vector<uint32_t>{0});
}

TEST_F(FxMapRecords, PatternTypesSelectShapesOrCheckedInputImages)
{
    struct Case
    {
        const char* name;
        int pattern;
        std::vector<uint32_t> inputTypes; // sources on "inputpattern:<n>"
        int filtering;                    // -1: unset
        uint32_t header;                  // bits 6-15 and 31 of the quadrant header
        std::vector<uint32_t> words;      // after the header
        uint32_t version;
    };
    // Bits 6-7 are 1 for a shape and 2 for an image, with the number from bit 8 up. The shape is
    // the pattern less 2, so 16 gives 14; the large image patterns are less 256, so 300 gives
    // image 44 and needs sources 0 to 44. Pattern 1 also asks for an image. When that input is
    // missing or has the wrong colour mode, the header falls back to 0 and the filtering is
    // dropped with it.
    const Case cases[] = {
        {"cone needs 3", 16, {}, -1, 1u << 6 | 14u << 8, {}, 3},
        {"gradation with offset needs 6", 17, {}, -1, 1u << 6 | 15u << 8, {}, 6},
        {"hemisphere needs 9 from the start", 18, {}, -1, 1u << 6 | 16u << 8, {}, 9},
        {"no pattern", 0, {}, -1, 0, {}, 2},
        {"image 44", 300, std::vector<uint32_t>(45, Grayscale), -1, 2u << 6 | 44u << 8, {}, 2},
        {"image word with filtering", 300, std::vector<uint32_t>(45, Grayscale), 1, 0x80000000u | 2u << 6 | 44u << 8,
         {4}, 4},
        {"missing image input", 1, {}, 1, 0, {}, 2},
        {"image of the other colour mode", 1, {Color}, 1, 0, {}, 2},
        // Beyond 255 the number only travels in the values block; the header keeps 0 there.
        {"image 300", 556, std::vector<uint32_t>(301, Grayscale), -1, 0x80000000u | 2u << 6, {1, AnyReference}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        std::vector<CompNodeStruct*> sources;
        // The sources come first and take node indices 0 to n - 1, which leaves index n for the
        // FX-map node; the block is looked up by that index below.
        for (size_t i = 0; i < c.inputTypes.size(); ++i)
            sources.push_back(&addFilter(Desc::UNIFORM, uint32_t(100 + i), c.inputTypes[i]));
        CompNodeStruct& node = addFxMapNode(Grayscale);
        // connect() is given bare character pointers, so the strings must stay put and outlive the
        // graph. Reserving prevents a reallocation that would move short strings, and the list is
        // cleared just after reset() has dropped the previous nodes.
        static std::vector<std::string> identifiers;
        identifiers.clear();
        identifiers.reserve(sources.size());
        for (size_t i = 0; i < sources.size(); ++i) {
            identifiers.push_back("inputpattern:" + std::to_string(i));
            connect(node, identifiers.back().c_str(), *sources[i]);
        }
        FxMapNodesStruct& quadrant = addFxNode(node, "paramset", true);
        setData(quadrant, "patterntype", 16, unsigned(c.pattern));
        // With -1 the parameter stays absent, which is a different case from setting it to a
        // default value.
        if (c.filtering >= 0)
            setData(quadrant, "imagefiltering", 16, unsigned(c.filtering));
        ASSERT_TRUE(write());
        EXPECT_EQ(formatVersion.value_or(0), c.version);
        std::vector<uint32_t> expected{c.header | 8}; // "randominherited" is true by default
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        const std::vector<uint32_t> words = rootBlock(sources.size(), expected.size());
        expectWords(words, expected);
        // 300 does not fit the header's eight bits, so the last word refers to a values block
        // holding it.
        if (c.pattern == 556) {
            EXPECT_EQ(blockWords(words.back(), 1), std::vector<uint32_t>{300});
        }
    }
}

TEST_F(FxMapRecords, QuadrantValuesAreReferencedOnlyWhenSomethingIsWritten)
{
    CompNodeStruct& node = addFxMapNode(Color);
    FxMapNodesStruct& quadrant = addFxNode(node, "paramset", true);
    setData(quadrant, "patterntype", 16, 2u); // square
    // Turning inheritance off makes the node's own seed part of the values: bit 4 is set in place
    // of bit 3, and the 7 leads the values block.
    setData(quadrant, "randominherited", 4, 0u);
    setData(quadrant, "randomseed", 16, 7u);
    setData(quadrant, "opacity", 256, 0.5f); // one float on a colour node: a grey
    setData(quadrant, "patternrotation", 256, 0.25f);
    setData(quadrant, "blendingmode", 16, 2u);
    ASSERT_TRUE(write());
    // Alpha Blend: bit 18 and the extra word's bit 5.
    const std::vector<uint32_t> words = rootBlock(0, 3);
    // The square is shape 0, so it shows just as 1 in bits 6-7. Bit 31 announces the extra word,
    // and the reference to the values comes after that.
    EXPECT_EQ(words[0], 1u << 4 | 1u << 6 | 1u << 18 | 1u << 19 | 1u << 27 | 1u << 31);
    EXPECT_EQ(words[1], 0x20u);
    // Seed first, then the grey spread over three colour components with an alpha of 1, then the
    // rotation.
    EXPECT_EQ(blockWords(words[2], 6), (std::vector<uint32_t>{7, floatBits(0.5f), floatBits(0.5f), floatBits(0.5f),
                                                              floatBits(1.0f), floatBits(0.25f)}));

    // Nothing but defaults: the header alone, no reference to the values.
    reset();
    CompNodeStruct& plain = addFxMapNode(Grayscale);
    FxMapNodesStruct& bare = addFxNode(plain, "paramset", true);
    setData(bare, "patterntype", 16, 2u);
    // A size set explicitly to its default counts as nothing to write, the same as leaving it out.
    setData(bare, "patternsize", 512, Vec<float, 2>{{1.0f, 1.0f}});
    ASSERT_TRUE(write());
    // One word, 0x48: the inherited seed bit and the shape. No bit in it announces further words.
    EXPECT_EQ(rootBlock(0, 1), std::vector<uint32_t>{8u | 1u << 6});
}

TEST_F(FxMapRecords, SwitchAndIterationHeadersCarryTheirCountsAndChildren)
{
    struct Case
    {
        const char* name;
        const char* kind;
        std::vector<std::tuple<const char*, uint32_t, unsigned>> values; // identifier, type code, value
        std::vector<const char*> children;                      // outputs linked to a leaf
        std::vector<uint32_t> words;
    };
    // The low two bits tell the block kinds apart: 1 for a switch, 2 for an n-way switch, 3 for an
    // iteration and 0 for a quadrant. From bit 8 up stands the number of outputs of an n-way
    // switch, or the number of copies of an iteration. So 0x034A is an n-way switch with three
    // outputs, and 0x054B an iteration of five copies whose bit 6 marks the background. A node's
    // own seed goes before its child words, as the 3 does in the second case.
    const Case cases[] = {
        // "randominherited" is true by default: bit 3.
        {"switch on", "markov2", {{"switch", 4, 1}}, {}, {0x49, 0, 0}},
        {"switch off, own seed",
         "markov2",
         {{"switch", 4, 0}, {"randominherited", 4, 0}, {"randomseed", 16, 3}},
         {"output1"},
         {0x11, 3, 0, AnyReference}},
        {"n-way with a third output",
         "markovn",
         {{"switch", 16, 2}},
         {"outputn", "output0"},
         {0x034A, 2, AnyReference, 0, AnyReference}},
        {"n-way, two outputs", "markovn", {}, {}, {0x020A, 0, 0}},
        {"iterate, default count", "addnode", {}, {"output1"}, {0x010B, AnyReference}},
        {"iterate with background",
         "addnode",
         {{"numberadded", 16, 5}},
         {"output0", "output1"},
         {0x054B, AnyReference, AnyReference}},
        // The record's 20 bits hold at most 2^20 - 1 copies: a larger count is held to it.
        {"iterate count out of range", "addnode", {{"numberadded", 16, 0x100000}}, {}, {0x0FFFFF0B, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        CompNodeStruct& node = addFxMapNode(Grayscale);
        // Added before the leaf so that it becomes the root of the tree.
        FxMapNodesStruct& fxNode = addFxNode(node, c.kind, true);
        FxMapNodesStruct& leaf = addFxNode(node, "paramset");
        for (const auto& [identifier, type, value] : c.values)
            setData(fxNode, identifier, type, value);
        for (const char* output : c.children)
            link(fxNode, output, leaf);
        ASSERT_TRUE(write());
        expectWords(rootBlock(0, c.words.size()), c.words);
    }
}

TEST_F(FxMapRecords, RecordWordCarriesPatternSlotsBackgroundAndSettings)
{
    CompNodeStruct& first = addFilter(Desc::UNIFORM, 100, Grayscale);
    CompNodeStruct& second = addFilter(Desc::UNIFORM, 101, Color);
    CompNodeStruct& background = addFilter(Desc::UNIFORM, 102, Color);
    CompNodeStruct& node = addFxMapNode(Color);
    // A bare "inputpattern" fills slot 0. The next connection names slot 2, so the list grows to
    // three slots, and slot 1 gets that same source.
    connect(node, "inputpattern", first);
    connect(node, "inputpattern:2", second);
    connect(node, "background", background);
    setParameter(node, "hurst", 256, 0.5f);
    setParameter(node, "culling", 4, 1u);
    // A tree of one bare quadrant is enough for the record to hold a reference to a program.
    addFxNode(node, "paramset");
    ASSERT_TRUE(write());
    EXPECT_EQ(formatVersion.value_or(0), 5u);
    const std::vector<uint32_t> header = recordOf(node);
    // The words after this header are the settings with the slot count 3 from bit 10, the program
    // reference, the node indices in the three slots (0, 1, 1) and the background's index 2.
    EXPECT_EQ(header.at(0) & 0xFF, 9u); // colour FX-map
    // Slot 1 was filled by the connection that extended the list over it.
    expectWords(recordWords(3, 6), {3u | 1u << 2 | 3u << 10 | 1u << 26, AnyReference, 0, 1, 1, 2});
    // The parameter part starts with the background's node index, then "hurst".
    const std::vector<uint32_t> tail(header.end() - 2, header.end());
    // Taken from the end of the record, so the check does not depend on how many slots come before
    // it.
    EXPECT_EQ(tail, (std::vector<uint32_t>{2, floatBits(0.5f)}));

    // Neither pattern inputs nor an FX-map: no slots, and 0 for the program.
    reset();
    CompNodeStruct& empty = addFilter(Desc::FXMAPS, 1, Grayscale);
    addOutput(empty, 7);
    ASSERT_TRUE(write());
    EXPECT_EQ(recordWords(0, 2), (std::vector<uint32_t>{0, 0}));
}

TEST_F(FxMapRecords, HostileTreesNeitherRecurseNorHang)
{
    // A chain of 100,000 quadrants, one child each.
    constexpr size_t depth = 100000;
    // Room for the whole chain has to be reserved up front, since each node is linked by pointer.
    CompNodeStruct& node = addFxMapNode(Grayscale, depth + 8);
    FxMapNodesStruct* parent = &addFxNode(node, "paramset");
    for (size_t i = 1; i < depth; ++i) {
        FxMapNodesStruct& child = addFxNode(node, "paramset");
        // The same child on all four outputs gives the one-child form, so each block holds a
        // single reference to follow.
        for (const char* output : {"output0", "output1", "output2", "output3"})
            link(*parent, output, child);
        parent = &child;
    }
    ASSERT_TRUE(write());
    uint32_t reference = recordWords(0, 2)[1];
    // Read once, outside the loop: another readBack() would free the data being walked, and
    // parsing again for each of 100,000 blocks would be slow.
    const auto& loaded = readBack();
    size_t reached = 0;
    // Goes from block to block through the word after the header. The last quadrant has header 0,
    // which sets the reference to 0 and ends the walk, so the count includes it and must equal
    // depth.
    while (reference && loaded.unpacked->contains(reference, 4)) {
        ++reached;
        const uint8_t* block = loaded.unpacked->pointerAt(reference);
        reference = wordsAt(block, 1)[0] == 0x20000 ? wordsAt(block + 4, 1)[0] : 0;
    }
    EXPECT_EQ(reached, depth);

    // Dots in a cycle, a dot leading nowhere, a node of unknown kind, and a dot chain to a leaf.
    reset();
    CompNodeStruct& hostile = addFxMapNode(Grayscale);
    FxMapNodesStruct& top = addFxNode(hostile, "paramset");
    FxMapNodesStruct& dotA = addFxNode(hostile, "passthrough");
    FxMapNodesStruct& dotB = addFxNode(hostile, "passthrough");
    FxMapNodesStruct& dotNowhere = addFxNode(hostile, "passthrough");
    FxMapNodesStruct& unknown = addFxNode(hostile, "__main__");
    FxMapNodesStruct& dotToLeaf = addFxNode(hostile, "passthrough");
    FxMapNodesStruct& leaf = addFxNode(hostile, "paramset");
    // Dots have a single output and get no block of their own; a parent refers to whatever the dot
    // finally leads to.
    link(dotA, "output", dotB);
    link(dotB, "output", dotA);
    link(dotToLeaf, "output", leaf);
    link(top, "output0", dotA);
    link(top, "output1", dotNowhere);
    link(top, "output2", unknown);
    link(top, "output3", dotToLeaf);
    // Broken branches do not fail the write. Each becomes a missing child and the rest of the tree
    // is kept.
    ASSERT_TRUE(write());
    const std::vector<uint32_t> words = rootBlock(0, 5);
    // In order: the cycle, the dot leading nowhere and the unknown kind give 0, while the last dot
    // is replaced by a reference to the leaf.
    expectWords(words, {0x10000, 0, 0, 0, AnyReference});
    EXPECT_EQ(blockWords(words[4], 1), std::vector<uint32_t>{0});
    const QStringList logged = log->texts();
    EXPECT_TRUE(logged.contains(QStringLiteral("Parametrization: Cycle of dot nodes.")));
    EXPECT_TRUE(logged.contains(QStringLiteral("Parametrization: Unknown node type.")));

    // A pattern slot number beyond what a record can hold fails the node.
    reset();
    CompNodeStruct& source = addFilter(Desc::UNIFORM, 100, Grayscale);
    CompNodeStruct& far = addFxMapNode(Grayscale);
    // The number is 2^32, one more than 32 bits can hold; cut down to 32 bits it would turn into
    // slot 0.
    connect(far, "inputpattern:4294967296", source);
    EXPECT_FALSE(write());
    const std::vector<QString> errors = errorsAtLevel(2);
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("inputpattern:4294967296"))) << errors[0].toStdString();
}

TEST_F(FxMapRecords, DumpListsTheTreeAndSurvivesDamagedReferences)
{
    // A quadrant whose first and last quadrants share one leaf quadrant.
    CompNodeStruct& node = addFxMapNode(Grayscale);
    FxMapNodesStruct& top = addFxNode(node, "paramset");
    FxMapNodesStruct& leaf = addFxNode(node, "paramset");
    link(top, "output0", leaf);
    link(top, "output3", leaf);
    ASSERT_TRUE(write());
    const auto dumpLines = [](const std::string& data) {
        std::ostringstream out;
        std::string error;
        EXPECT_TRUE(dumpAssembly(data, out, error)) << error;
        std::vector<std::string> fxLines;
        std::istringstream lines(out.str());
        // Keeps the lines that begin with "fx", so the rest of the dump can change without
        // affecting this test.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("fx", 0) == 0)
                fxLines.push_back(line);
        return fxLines;
    };
    // Blocks are numbered from the root, children are shown by those numbers and a dash stands for
    // no child. The shared leaf appears twice as a child but is listed once.
    EXPECT_EQ(dumpLines(bytes), (std::vector<std::string>{"fxmap node 0 blocks 2",
                                                          "fxblock 0 quadrant header 0x00010000 children 1 - - 1",
                                                          "fxblock 1 quadrant header 0x00000000"}));

    // References are offsets from byte 52: point the root's first child back at the root, then
    // the program reference outside the data.
    const auto& loaded = readBack();
    // The record's offset within the unpacked data. The program reference lies 8 bytes into the
    // record, after the header word and the settings word.
    const uint32_t record = uint32_t(loaded.definition.variants.front().nodes.at(0) - loaded.unpacked->data);
    const uint32_t rootReference = wordAt(52 + record + 8);
    std::string looped = bytes;
    // The first child word follows the block's 4-byte header. Writing the root's own reference
    // there makes a cycle, which the dump has to show as child 0 without listing the root again.
    // The edit is made on a copy, so bytes stays intact for the next case.
    std::memcpy(looped.data() + 52 + rootReference + 4, &rootReference, 4);
    EXPECT_EQ(dumpLines(looped), (std::vector<std::string>{"fxmap node 0 blocks 2",
                                                           "fxblock 0 quadrant header 0x00010000 children 0 - - 1",
                                                           "fxblock 1 quadrant header 0x00000000"}));
    std::string outside = bytes;
    const uint32_t far = 0x7FFFFFF0;
    std::memcpy(outside.data() + 52 + record + 8, &far, 4);
    // The dump as a whole still succeeds; the block that cannot be reached is counted and marked
    // instead.
    EXPECT_EQ(dumpLines(outside), (std::vector<std::string>{"fxmap node 0 blocks 1", "fxblock 0 unreadable"}));
}

} // namespace
