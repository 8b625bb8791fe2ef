// The assembly around the records: header, section table, graph definition, output
// descriptors, input defaults and limits, read back through the engine-side reader.
#include "AssemblyWriterFixture.h"

#include "cooker/writers/AssemblyDump.h"
#include "cooker/writers/ContentId.h"

#include <sstream>

using namespace Zelk::Cooker::Detail;
using namespace WriterTest;
namespace Desc = Zelk::QLMData::Desc;

namespace {

// Cooks small graphs with write() and checks the resulting bytes in two ways: word by word at
// fixed offsets, and through readBack(). The fixture cases fill root with nodes, outputs and
// inputs and then write; bytes and contentId reflect the latest write, so a case that writes again
// first copies what it wants to compare. Two offsets recur: header and section table take the
// first 52 bytes, from which references are counted, and the word at 44 gives the definition's
// place. The last two cases turn to dumpAssembly(), once on a written chain and once on hand-made
// damaged buffers.
class Section : public AssemblyWriterFixture
{
protected:
    // uniform colour -> levels -> blend (destination), with a colour image input as source.
    void buildChain()
    {
        CompNodeStruct& uniform = addFilter(Desc::UNIFORM, 10, Color);
        setParameter(uniform, "outputcolor", 2048, Vec<float, 4>{{0.25f, 0.5f, 0.75f, 1.0f}});
        CompNodeStruct& levels = addFilter(Desc::LEVELS, 11, Color);
        connect(levels, "input1", uniform);
        // Engine type 255 with type 1 makes a colour image input, which the written definition
        // lists as type 5. The bridge is tied to it by the shared uid 500, and that reference
        // keeps the input from being dropped.
        ParamInputStruct& image = addInput(500, 255, "image");
        image.type = 1;
        CompNodeStruct& bridge = addInputBridge(500, Color);
        CompNodeStruct& blend = addFilter(Desc::BLEND, 12, Color);
        connect(blend, "destination", levels);
        connect(blend, "source", bridge);
        addOutput(blend, 0x1234);
        addInput(0x80000000, 0, "$time"); // referenced by nothing: dropped
    }
};

TEST_F(Section, LayoutOfHeaderSectionTableAndDefinition)
{
    buildChain();
    ASSERT_TRUE(write());
    ASSERT_EQ(bytes.size() % 4, 0u);
    EXPECT_EQ(bytes.substr(0, 4), "QLAM");
    EXPECT_EQ(wordAt(4), 2u << 16);
    EXPECT_EQ(wordAt(8), 0u); // no build number in deterministic mode
    // Total length at 16, offset of the section table at 20, and at 28 the bytes from that table
    // to the end. The 28-byte header and the 24-byte table add up to the base of 52.
    EXPECT_EQ(wordAt(16), bytes.size());
    EXPECT_EQ(wordAt(20), 28u);
    EXPECT_EQ(wordAt(24), 0u);
    EXPECT_EQ(wordAt(28), bytes.size() - 28);
    EXPECT_EQ(wordAt(32), 0x10002u);
    EXPECT_EQ(wordAt(36), 0u);
    EXPECT_EQ(wordAt(40), 1u);
    EXPECT_EQ(wordAt(48), 2u);
    // Data offset 0 is kept as a zero word, so a reference of 0 (no default, no text, no font)
    // reads as zero instead of landing on a record.
    EXPECT_EQ(wordAt(52), 0u); // the zero word

    // The definition is the last thing in the buffer.
    const uint32_t definition = 52 + wordAt(44);
    // Counts word 4, one output uid 4, one input (uid and type) 8, and a variant of four words 16:
    // 32 bytes.
    EXPECT_EQ(bytes.size() - definition, 4u + 4 + 8 + 16);
    // Outputs are counted in the low half and inputs in the high half, so neither list can exceed
    // 65535.
    EXPECT_EQ(wordAt(definition), 1u | 1u << 16); // one output, one input

    // The content id hashes the buffer with header and section table still zero.
    std::string zeroed = bytes;
    // The id itself sits at byte 12, inside the zeroed range; a hash over the finished buffer
    // would depend on its own result.
    std::fill(zeroed.begin(), zeroed.begin() + 52, '\0');
    EXPECT_EQ(contentId, deterministicContentId(zeroed.data(), zeroed.size()));
    EXPECT_EQ(wordAt(12), contentId);

    const std::string first = bytes;
    ASSERT_TRUE(write());
    EXPECT_EQ(bytes, first);

    // Without the deterministic option: the build number, and an id drawn per write.
    context.mode = 0;
    ASSERT_TRUE(write());
    EXPECT_EQ(wordAt(8), AssemblyWriter::DefaultCookerBuild);
    const uint32_t drawn = contentId;
    ASSERT_TRUE(write());
    EXPECT_NE(contentId, drawn);
    EXPECT_EQ(bytes.substr(16), first.substr(16)); // only the header's first words differ
}

TEST_F(Section, ReadsBackThroughTheEngineReader)
{
    buildChain();
    ASSERT_TRUE(write());
    const Dyx::Vuv::LoadedDefinition& loaded = readBack();
    const Dyx::Vuv::AssemblyDefinition& definition = loaded.definition;
    EXPECT_EQ(loaded.formatVersion, 2u);
    EXPECT_EQ(loaded.contentId, contentId);
    EXPECT_EQ(definition.outputs, std::vector<uint32_t>{0x1234});
    ASSERT_EQ(definition.inputs.size(), 1u);
    EXPECT_EQ(definition.inputs[0].uid, 500u);
    EXPECT_EQ(definition.inputs[0].type, 5u); // a colour image is listed as 5
    const Dyx::Vuv::DefinitionVariant& variant = definition.variants.front();
    ASSERT_EQ(variant.nodes.size(), 4u);
    std::vector<uint32_t> codes;
    for (const uint8_t* node : variant.nodes)
        codes.push_back(*node);
    // Uniform, levels, input bridge, blend: sources stand before the nodes that read them, so node
    // index 3 of the output below is the blend.
    EXPECT_EQ(codes, (std::vector<uint32_t>{13, 31, 33, 3}));
    ASSERT_EQ(variant.outputs.size(), 1u);
    EXPECT_EQ(variant.outputs[0].kind, 5u);
    EXPECT_EQ(variant.outputs[0].node, 3u);
    EXPECT_EQ(variant.outputs[0].format, 1u); // one mipmap; 8-bit colour (selector 1) has format code 0

    // The uniform's colour, inline after its header word.
    uint32_t red;
    // Copied instead of cast, because the node pointers address plain bytes.
    std::memcpy(&red, variant.nodes[0] + 4, 4);
    EXPECT_EQ(red, floatBits(0.25f));
    // The input bridge refers to its input by uid.
    uint32_t uid;
    std::memcpy(&uid, variant.nodes[2] + 4, 4);
    EXPECT_EQ(uid, 500u);
}

TEST_F(Section, OutputDescriptorWords)
{
    // For images the low four bits of word hold the mipmap count and the format code starts at bit
    // 4: grayscale half float is 1 | 92 << 4 = 0x5C1. For values the low four bits hold the engine
    // type, with 0x20000 set above it.
    struct Case
    {
        const char* name;
        uint32_t type;
        unsigned format;
        uint32_t rootFormat;
        uint32_t mipmaps;
        uint32_t word;
        uint32_t version;
    };
    // A rootFormat of 0 leaves the choice to the node's own format, while 7 overrides it. The 20
    // mipmaps do not fit in four bits and are cut to 15, giving 0x9F.
    const Case cases[] = {
        {"colour 8 bits (selector 1: code 0)", Color, 0, 0, 1, 1, 2},
        {"grayscale 8 bits", Grayscale, 0, 0, 1, 1 | 12 << 4, 2},
        {"grayscale half float", Grayscale, 2, 0, 1, 1 | 92 << 4, 5},
        {"explicit selector, mipmaps limited", Color, 0, 7, 20, 15 | 9 << 4, 2},
        {"float3 value", 1024, 0, 0, 1, 0x20002, 2},
        {"integer value", 16, 0, 0, 1, 0x20004, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each round with an empty graph, so that the definition has one output and no
        // inputs; the fixed offset used for the table below relies on that.
        root->nodes.clear();
        root->outputNodes.clear();
        CompNodeStruct& node = addFilter(Desc::UNIFORM, 1, c.type == Grayscale ? Grayscale : Color, {{8, 8}}, c.format);
        // The value cases are created as Color nodes and only become value nodes here, before the
        // write.
        node.type = c.type;
        GraphOutputStruct description;
        description.rootFormat = c.rootFormat;
        description.mipmaps = c.mipmaps;
        addOutput(node, 9, &description);
        ASSERT_TRUE(write());
        const Dyx::Vuv::LoadedDefinition& loaded = readBack();
        // Skips the counts word, the single output uid and two variant words; the third variant
        // word refers to the output table, relative to 52.
        const uint32_t table = wordAt(52 + wordAt(44) + 4 + 4 + 4 + 4) + 52;
        EXPECT_EQ(wordAt(table), c.word);
        EXPECT_EQ(loaded.formatVersion, c.version);
        // write() fills in engineType through the pointer given to addOutput, so description has
        // to outlive the call. Both image types have one of the low two bits set and give 5.
        EXPECT_EQ(description.engineType, (c.type & 3) ? 5u : c.word & 0xF);
    }
}

TEST_F(Section, InputsArePrunedAndTheirDefaultsWritten)
{
    CompNodeStruct& node = addFilter(Desc::UNIFORM, 1, Color);
    addOutput(node, 9);
    ParamInputStruct& float2 = addInput(10, 1, "offset");
    ParamInputStruct& integer = addInput(11, 4, "count");
    setDefault(integer, 16, 7u);
    addInput(12, 6, "name");
    ParamInputStruct& colour = addInput(13, 3, "tint");
    setDefault(colour, 2048, Vec<float, 4>{{0.5f, 0.5f, 0.5f, 1.0f}});
    addInput(14, 0, "unused");
    (void)float2;
    // Inputs kept by what reads them (programs, visibility conditions).
    referencedInputs = {13, 10, 11, 12};
    ASSERT_TRUE(write());
    const Dyx::Vuv::LoadedDefinition& loaded = readBack();
    std::vector<uint32_t> uids;
    for (const Dyx::Vuv::InputDesc& input : loaded.definition.inputs)
        uids.push_back(input.uid);
    // The shuffled order of referencedInputs does not matter, and 14 is gone because nothing
    // refers to it.
    EXPECT_EQ(uids, (std::vector<uint32_t>{10, 11, 12, 13}));
    // Two words for the float2, one for the integer, four for the colour. The string input 12
    // takes none, so the colour follows the 7 directly; the float2 has no default and is written
    // as zeros.
    std::vector<uint32_t> defaults(2 + 1 + 4);
    std::memcpy(defaults.data(), loaded.definition.variants.front().inputValues, 4 * defaults.size());
    EXPECT_EQ(defaults, (std::vector<uint32_t>{0, 0, 7, floatBits(0.5f), floatBits(0.5f), floatBits(0.5f),
                                               floatBits(1.0f)}));
}

TEST_F(Section, ImageDefaultsNeedVersion8)
{
    CompNodeStruct& gray = addInputBridge(20, Grayscale);
    ParamInputStruct& input = addInput(20, 5, "mask");
    addOutput(gray, 9);

    // Without a default the image input has no default words below version 8.
    ASSERT_TRUE(write());
    EXPECT_EQ(readBack().formatVersion, 2u);
    // The offset passes counts, one output uid, one input of 8 bytes and three variant words,
    // reaching the fourth: the reference to the input defaults.
    EXPECT_EQ(wordAt(52 + wordAt(44) + 4 + 4 + 8 + 4 + 4 + 4), 0u); // default reference: zero word

    setDefault(input, 256, 0.5f);
    ASSERT_TRUE(write());
    const Dyx::Vuv::LoadedDefinition& loaded = readBack();
    EXPECT_EQ(loaded.formatVersion, 8u);
    std::vector<uint32_t> defaults(4);
    std::memcpy(defaults.data(), loaded.definition.variants.front().inputValues, 16);
    // An image default takes four words whatever the channel count; a grayscale one fills the
    // first and leaves the others zero.
    EXPECT_EQ(defaults, (std::vector<uint32_t>{floatBits(0.5f), 0, 0, 0}));
}

TEST_F(Section, DefaultOfAnotherKindFailsTheBackEnd)
{
    struct Case
    {
        uint32_t engineType;
        uint32_t type;
        ParamValue value;
    };
    const Case cases[] = {
        {0, 256, ParamValue(3u)},                   // alternative not the one its type names
        {0, 512, ParamValue(Vec<float, 2>{})},      // two floats for a one-float input
        {255, 2048, ParamValue(1.0f)},              // colour image with a float
    };
    for (const Case& c : cases) {
        root->nodes.clear();
        root->outputNodes.clear();
        root->inputs.clear();
        context.errors.clear();
        CompNodeStruct& node = addFilter(Desc::UNIFORM, 1, Color);
        addOutput(node, 9);
        ParamInputStruct& input = addInput(30, c.engineType, "broken");
        setDefault(input, c.type, c.value);
        setDefault(addInput(31, 5, "raise"), 256, 1.0f); // version 8: image defaults are written
        // Both inputs must be listed, as no node reads them: a pruned input would never have its
        // default examined.
        referencedInputs = {30, 31};
        EXPECT_FALSE(write());
        // A failed write leaves no partial assembly behind, and its one error names the input at
        // fault.
        EXPECT_TRUE(bytes.empty());
        const std::vector<QString> errors = errorsAtLevel(2);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("\"broken\""))) << errors[0].toStdString();
    }
}

TEST_F(Section, LimitsCutTheListsBeforeTheTablesAreWritten)
{
    CompNodeStruct& node = addFilter(Desc::UNIFORM, 1, Color);
    // Many outputs may share one node; only their uids, 0 to 69999, tell them apart.
    for (uint32_t i = 0; i < 70000; ++i)
        addOutput(node, i);
    for (uint32_t uid = 1; uid <= 70000; ++uid) {
        setDefault(addInput(uid, 0, "value"), 256, float(uid));
        referencedInputs.push_back(uid);
    }
    ASSERT_TRUE(write());
    // Going over a limit is reported at the same level as the failures above, yet the write
    // succeeds with shortened lists.
    const std::vector<QString> errors = errorsAtLevel(2);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], QStringLiteral("Too many outputs in graph: 70000. (The maximum is 65535)"));
    EXPECT_EQ(errors[1], QStringLiteral("Too many inputs in graph: 70000. (The maximum is 65535)"));
    const Dyx::Vuv::LoadedDefinition& loaded = readBack();
    ASSERT_EQ(loaded.definition.outputs.size(), 65535u);
    EXPECT_EQ(loaded.definition.outputs.back(), 65534u);
    ASSERT_EQ(loaded.definition.inputs.size(), 65535u);
    // The two lists are cut at opposite ends: outputs keep their first 65535 entries (uids 0 to
    // 65534), inputs their last (uids 4466 to 70000).
    EXPECT_EQ(loaded.definition.inputs.front().uid, 70000u - 65535u + 1);
    // Defaults pair with the kept inputs: the first kept input's default comes first.
    uint32_t first;
    std::memcpy(&first, loaded.definition.variants.front().inputValues, 4);
    EXPECT_EQ(first, floatBits(float(70000 - 65535 + 1)));
    // Tables are exactly as long as the lists: the input defaults end the data before the definition.
    EXPECT_EQ(52 + wordAt(44) - (52 + wordAt(52 + wordAt(44) + 4 + 4 * 65535 + 8 * 65535 + 12)), 4u * 65535);
}

TEST_F(Section, DumpListsHeaderOutputsInputsAndRecords)
{
    buildChain();
    ASSERT_TRUE(write());
    std::ostringstream dump;
    std::string error;
    ASSERT_TRUE(dumpAssembly(bytes, dump, error)) << error;
    std::istringstream lines(dump.str());
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);)
        all.push_back(line);
    ASSERT_EQ(all.size(), 11u);
    // rfind with position 0 tests for a prefix, which leaves the content id at the end of the line
    // open.
    EXPECT_EQ(all[0].rfind("header magic QLAM version 2 build 0 contentid ", 0), 0u) << all[0];
    EXPECT_EQ(all[2], "outputs 1");
    EXPECT_EQ(all[3], "output 0 uid 0x00001234 node 3 image format 0 mipmaps 1 dynamicsize 0");
    EXPECT_EQ(all[5], "input 0 uid 0x000001F4 type 5 default");
    EXPECT_EQ(all[6], "nodes 4");
    // The four words are the uniform's colour as float bits: 0.25, 0.5, 0.75 and 1.
    EXPECT_EQ(all[7].rfind("node 0 code 13 colour 1 size 8x8 dynamicsize 0 format 0 seed 0 tiling 1 high 0x00000001 words "
                           "3E800000 3F000000 3F400000 3F800000",
                           0),
              0u)
        << all[7];
}

TEST(AssemblyDump, DamagedFilesGiveOneErrorLine)
{
    // A 64-byte buffer with just the fields the checks read: magic, version in the upper half of
    // word 4, total size at 16, section table at 28. The damaged copies below change one field
    // each.
    std::string valid(64, '\0');
    std::memcpy(valid.data(), "QLAM", 4);
    const auto put = [](std::string& data, size_t at, uint32_t value) { std::memcpy(data.data() + at, &value, 4); };
    put(valid, 4, 2u << 16);
    put(valid, 16, 64);
    put(valid, 20, 28);
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    std::string badMagic = valid;
    badMagic[0] = 'X';
    std::string newVersion = valid;
    put(newVersion, 4, 10u << 16);
    std::string longer = valid;
    put(longer, 16, 4096);
    std::string badSection = valid;
    // Word 28 is the section's length, here 1 MiB in a 64-byte file.
    put(badSection, 28, 1u << 20);
    const Case cases[] = {
        {"empty", ""},
        {"short", std::string(20, 'Q')},
        {"bad magic", badMagic},
        {"version 10", newVersion},
        {"size beyond the file", longer},
        {"section beyond the file", badSection},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::string error;
        EXPECT_FALSE(Zelk::Cooker::Detail::dumpAssembly(c.bytes, out, error)) << c.name;
        // The checks have to come before any printing, so a refused file yields no half-finished
        // listing.
        EXPECT_TRUE(out.str().empty()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    }
}

} // namespace
