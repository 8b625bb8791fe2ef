// Node records: the header word and size rules, and one table per record kind.
#include "AssemblyWriterFixture.h"

#include "package/nodes/functions/Functions.h"
#include "package/content/descriptions/DescFunction.h"

using namespace Zelk::Cooker::Detail;
using namespace WriterTest;
namespace Desc = Zelk::QLMData::Desc;

namespace {

// Most tests here loop over a table of cases. They clear the nodes and outputs of the shared root,
// build one filter, write the assembly and compare the words of that filter's record.
class Records : public AssemblyWriterFixture
{
protected:
    // A filter fed on every image input it may have by uniform sources of the given types.
    CompNodeStruct& addFed(Desc::FiltersEnum kind, uint32_t type, uint32_t firstSourceType = Grayscale,
                           uint32_t secondSourceType = Grayscale)
    {
        // The two sources are added ahead of the filter and take order numbers 0 and 1. Those are
        // the numbers the tests expect wherever a record names its inputs.
        CompNodeStruct& first = addFilter(Desc::UNIFORM, 100, firstSourceType);
        CompNodeStruct& second = addFilter(Desc::UNIFORM, 101, secondSourceType);
        CompNodeStruct& node = addFilter(kind, 1, type);
        // One list of input names serves all the kinds tested. A blend takes its destination from
        // the first source and its source from the second, while both inputs of a warp come from
        // the first.
        for (const char* input : {"input1", "destination", "inputgradient", "inputintensity"})
            connect(node, input, first);
        for (const char* input : {"input2", "source"})
            connect(node, input, second);
        addOutput(node, 7);
        return node;
    }

    // A failed write is recorded but does not stop the caller, so callers check the length of the
    // result or use at() before relying on its words.
    std::vector<uint32_t> writeRecord(const CompNodeStruct& node)
    {
        EXPECT_TRUE(write());
        return recordOf(node);
    }
};

// The lowest byte of the header is the record code. A blend has 3 in colour and 2 in grayscale,
// while a grayscale conversion keeps the even code 6 although its node is a colour one.
TEST_F(Records, HeaderCodeHasColourVariantsExceptFourKinds)
{
    struct Case
    {
        Desc::FiltersEnum kind;
        uint32_t type;
        uint32_t code;
        bool tiled; // size classes with tiling bits
    };
    const Case cases[] = {
        {Desc::BLEND, Color, 3, false},
        {Desc::BLEND, Grayscale, 2, false},
        {Desc::UNIFORM, Color, 13, false},
        {Desc::GRAYSCALECONVERSION, Color, 6, false},
        {Desc::SHUFFLE, Color, 7, false},
        {Desc::HSL, Color, 29, false},
        {Desc::NORMAL, Color, 37, true},
        {Desc::DIRMOTIONBLUR, Color, 23, true},
        {Desc::TRANSFORMATION, Grayscale, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " type " << c.type);
        // Without this the nodes of the previous case would stay in the graph, and the sources of
        // the next one would no longer have order numbers 0 and 1.
        root->nodes.clear();
        root->outputNodes.clear();
        const CompNodeStruct& node = addFed(c.kind, c.type);
        const uint32_t word = writeRecord(node).at(0);
        EXPECT_EQ(word & 0xFF, c.code);
        // Each side takes four bits as a log2 value, width in the low half, so 0x88 is 256 x 256
        // pixels.
        EXPECT_EQ((word >> 8) & 0xFF, 0x88u); // 8 x 8
        EXPECT_EQ((word >> 16) & 0xF, 8u);    // bit 19, no size program
        // The meaning of bits 24-25 depends on the kind. Kinds with tiling have 3 there by
        // default, and a shuffle has a 1 of its own.
        EXPECT_EQ((word >> 24) & 3, c.tiled ? 3u : (c.kind == Desc::SHUFFLE ? 1u : 0u));
    }
}

TEST_F(Records, OutputSizeIsClampedAndReported)
{
    // The limit is a log2 value too. The requested height 12 comes down to 11 and the width -3
    // goes up to 0, so each side breaks a different bound.
    context.sizeLimit = 11;
    CompNodeStruct& node = addFilter(Desc::UNIFORM, 1, Color, {{-3, 12}});
    addOutput(node, 7);
    const uint32_t word = writeRecord(node).at(0);
    EXPECT_EQ((word >> 8) & 0xF, 0u);
    EXPECT_EQ((word >> 12) & 0xF, 11u);
    // A side below one pixel is drawn at one pixel, and said as one that is too large is.
    const std::vector<QString> warnings = errorsAtLevel(1);
    ASSERT_EQ(warnings.size(), 2u);
    // The lines of a message are separated by U+2028 and not by a newline, so the expected text
    // must contain that character. This message gives the size as requested, in log2 units.
    EXPECT_EQ(warnings[0], QStringLiteral("Size below one pixel:\u2028   Size (log2): -3x12\u2028   From Graph: "
                                          "pkg:///test/graph\u2028   Node: %1\u2028   Drawn one pixel a side")
                               .arg(node.uid));
    // The second message is in pixels and shows the width already raised: 2^0 = 1, next to the
    // unreduced height 2^12 = 4096.
    EXPECT_EQ(warnings[1],
              QStringLiteral("Size out of bounds:\u2028   Size: 1x4096\u2028   From Graph: pkg:///test/graph"));
}

TEST_F(Records, SquarePixelsCorrectTheAspect)
{
    struct Case
    {
        Desc::FiltersEnum kind; // blur: plain rule; warp: doubled
        Vec<int, 2> size;
        uint32_t code;
        float x;
    };
    // The wide blur gives x = 2^(8-10) = 0.25, and the warp doubles the exponent to give 2^-4 =
    // 0.0625. A square size needs no correction, so its x is never compared.
    const Case cases[] = {
        {Desc::BLUR, {{10, 8}}, 1, 0.25f},
        {Desc::BLUR, {{9, 9}}, 0, 0.0f},
        {Desc::WARP, {{10, 8}}, 1, 0.0625f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " size " << c.size[0] << "x" << c.size[1]);
        root->nodes.clear();
        root->outputNodes.clear();
        CompNodeStruct& node = addFed(c.kind, Grayscale);
        setCached(node, "outputsize", c.size);
        setCached(node, "pixelratio", 1u);
        const std::vector<uint32_t> words = writeRecord(node);
        EXPECT_EQ((words.at(0) >> 26) & 3, c.code);
        // Blur: header, input1, then the size part; warp: header, two inputs, size part.
        const size_t sizeAt = c.kind == Desc::BLUR ? 2 : 3;
        // Code 1 adds two floats for x and y. Only the wide side is reduced, so y stays 1.
        if (c.code == 1) {
            ASSERT_GE(words.size(), sizeAt + 2);
            EXPECT_EQ(words[sizeAt], floatBits(c.x));
            EXPECT_EQ(words[sizeAt + 1], floatBits(1.0f));
        } else {
            // With code 0 the record ends where the size part would have started, so no neutral
            // pair of ones is written.
            EXPECT_EQ(words.size(), sizeAt);
        }
    }
}

// In the blend word, bits 0-3 hold the mode, bits 4-5 tell where the opacity comes from, and bit 6
// marks a mask rectangle. Bit 9 is set in the row with a connected opacity input. Parameters
// follow the two image inputs in the order opacity input, multiplier, rectangle.
TEST_F(Records, BlendWordOpacityAndMask)
{
    struct Case
    {
        const char* name;
        bool opacityConnected;
        float opacityMult;       // 1 is the default
        unsigned blendingMode;
        Vec<float, 4> rectangle; // left, right, top, bottom; all zero: none
        uint32_t word;           // expected blend word
        std::vector<uint32_t> params;
        uint32_t minimumVersion;
    };
    const uint32_t half = floatBits(0.5f);
    // Rectangle sides are stored as 16-bit values in units of 1/32768, left with top in one word
    // and right with bottom in the next. So 0.1 becomes 3277 and 0.2 becomes 6554, and 1.5 is
    // first limited to 1, giving 32768. Mode 15 is limited to 11.
    const Case cases[] = {
        {"defaults", false, 1.0f, 0, {}, 0x100, {}, 2},
        {"opacity multiplier", false, 0.5f, 0, {}, 0x100 | 1 << 4, {half}, 2},
        {"opacity input", true, 0.5f, 0, {}, 0x100 | 3 << 4 | 1 << 9, {102, half}, 4},
        {"mode limited", false, 1.0f, 15, {}, 0x100 | 11, {}, 4},
        {"rectangle", false, 1.0f, 0, {{0.1f, 0.9f, 0.2f, 0.8f}}, 0x100 | 1 << 6, {3277u | 6554u << 16, 29491u | 26214u << 16}, 2},
        {"clamped rectangle", false, 1.0f, 0, {{0.0f, 1.5f, 0.0f, 1.0f}}, 0x100 | 1 << 6, {0, 32768u | 32768u << 16}, 2},
        {"empty rectangle", false, 1.0f, 0, {{0.5f, 0.5f, 0.0f, 1.0f}}, 0x100, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->nodes.clear();
        root->outputNodes.clear();
        // The check at the end counts the warnings of this row alone, so those of earlier rows
        // must go.
        context.errors.clear();
        CompNodeStruct& node = addFed(Desc::BLEND, Color);
        if (c.opacityConnected) {
            CompNodeStruct& opacity = addFilter(Desc::UNIFORM, 102, Grayscale);
            opacity.orderIndex = 102; // recognisable in the record
            connect(node, "opacity", opacity);
        }
        // Values equal to the default are not set at all. The first row therefore tests a node
        // with no blend parameters.
        if (c.opacityMult != 1.0f)
            setParameter(node, "opacitymult", 256, c.opacityMult);
        if (c.blendingMode)
            setParameter(node, "blendingmode", 16, c.blendingMode);
        if (!(c.rectangle == Vec<float, 4>{}))
            setParameter(node, "maskrectangle", 2048, c.rectangle);
        const std::vector<uint32_t> words = writeRecord(node);
        ASSERT_GE(words.size(), 4u);
        EXPECT_EQ(words[1], c.word);
        EXPECT_EQ(words[2], 0u); // destination: the first source
        EXPECT_EQ(words[3], 1u); // source: the second
        // Comparing everything after the two inputs also proves that no extra words are written
        // when a parameter is left at its default.
        EXPECT_EQ(std::vector<uint32_t>(words.begin() + 4, words.end()), c.params);
        EXPECT_GE(formatVersion.value_or(0), c.minimumVersion);
        // A rectangle without area is dropped with a warning, and its row expects the same blend
        // word as the defaults. The other rows must not warn.
        EXPECT_EQ(errorsAtLevel(1).size(), std::string(c.name) == "empty rectangle" ? 1u : 0u);
    }
}

TEST_F(Records, ColourAdjustmentsFollowTheSourceTypes)
{
    // Shuffle: grayscale sources fold their colour channel numbers onto their one channel; an
    // alpha (7) keeps its number, so it reads the grey image's opaque alpha, not its grey.
    CompNodeStruct& shuffle = addFed(Desc::SHUFFLE, Color, Grayscale, Grayscale);
    // Channels 0-3 belong to the first source and 4-7 to the second. With grayscale sources 2
    // folds to 0, 5 and 6 both fold to 4, and alpha 7 stays 7.
    const unsigned channels[] = {2, 5, 6, 7};
    const char* ids[] = {"channelred", "channelgreen", "channelblue", "channelalpha"};
    for (int i = 0; i < 4; ++i)
        setParameter(shuffle, ids[i], 16, channels[i]);
    std::vector<uint32_t> words = writeRecord(shuffle);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0] >> 24, 1u);
    // One byte per output channel, red lowest. The two words after it are the order numbers of the
    // sources.
    EXPECT_EQ(words[1], 0u | 4u << 8 | 4u << 16 | 7u << 24);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 1u);

    // Uniform colour on a grayscale node: the mean of red, green and blue.
    root->nodes.clear();
    root->outputNodes.clear();
    CompNodeStruct& uniform = addFilter(Desc::UNIFORM, 1, Grayscale);
    setParameter(uniform, "outputcolor", 2048, Vec<float, 4>{{0.3f, 0.6f, 0.9f, 1.0f}});
    addOutput(uniform, 7);
    words = writeRecord(uniform);
    ASSERT_EQ(words.size(), 2u);
    // A 1 here says that a colour follows the header. A uniform with no colour parameter has 0.
    EXPECT_EQ((words[0] >> 24) & 3, 1u);
    // The comparison is bit by bit, so the sum is made in this fixed order. Another grouping could
    // round differently and fail.
    EXPECT_EQ(words[1], floatBits(((0.3f + 0.6f) + 0.9f) / 3.0f));

    // Levels without intermediate clamping: bit 10 and version 5.
    root->nodes.clear();
    root->outputNodes.clear();
    CompNodeStruct& levels = addFed(Desc::LEVELS, Grayscale);
    // Only this parameter is changed, so bit 10 is the only bit expected in the word after the
    // header.
    setParameter(levels, "clampinterm", 4, 0u);
    words = writeRecord(levels);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[1], 1u << 10);
    EXPECT_GE(formatVersion.value_or(0), 5u);
}

TEST_F(Records, TransformationMipLevelAndMatte)
{
    struct Case
    {
        const char* name;
        unsigned mipmapMode; // 0 automatic
        int manualLevel;
        unsigned tiling;
        bool matte;
        uint32_t mip;
        uint32_t matteCode;
    };
    // The mip field has five bits, and 31 in it means automatic, in which case the manual level 12
    // is ignored. A manual level is held between 0 and 29, so 40 gives 29 and -3 gives 0. A matte
    // colour counts only when tiling is not full, which is 3.
    const Case cases[] = {
        {"automatic", 0, 12, 3, false, 31, 0},
        {"manual above range", 1, 40, 3, false, 29, 0},
        {"manual negative", 1, -3, 3, false, 0, 0},
        {"matte without full tiling", 0, 0, 0, true, 31, 1},
        {"matte ignored with full tiling", 0, 0, 3, true, 31, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->nodes.clear();
        root->outputNodes.clear();
        CompNodeStruct& node = addFed(Desc::TRANSFORMATION, Color);
        // Tiling is read from the cached values, whereas the mip settings and the matte are
        // ordinary parameters.
        setCached(node, "tiling", c.tiling);
        setParameter(node, "mipmapmode", 16, c.mipmapMode);
        // The parameter is unsigned, so -3 is passed as 4294967293. It gives level 0 only if it is
        // taken as signed again before being limited. Read as unsigned it would end up at 29.
        setParameter(node, "manualmiplevel", 16, unsigned(c.manualLevel));
        if (c.matte)
            setParameter(node, "mattecolor", 2048, Vec<float, 4>{{1.0f, 0.0f, 0.0f, 1.0f}});
        const std::vector<uint32_t> words = writeRecord(node);
        ASSERT_GE(words.size(), 3u);
        EXPECT_EQ(words[1] & 0x1F, c.mip);
        EXPECT_EQ((words[1] >> 28) & 3, c.matteCode);
        // A matte in use adds its four colour components to the three fixed words: 3 + 4 = 7.
        EXPECT_EQ(words.size(), c.matteCode ? 7u : 3u);
    }
}

TEST_F(Records, FlagsOfWarpSharpenNormalAndEmboss)
{
    // A warp below version 9 has no state word: its static part is the two indices.
    CompNodeStruct& warp = addFed(Desc::WARP, Grayscale);
    std::vector<uint32_t> words = writeRecord(warp);
    // The header is compared with itself here, so this checks the rest of the record and its
    // length. Both indices are 0 because the first source feeds both inputs.
    EXPECT_EQ(words, (std::vector<uint32_t>{words.at(0), 0, 0}));
    EXPECT_EQ((words[0] >> 29) & 3, 0u);

    // Warp filtering needs version 9 and writes its state first.
    setParameter(warp, "warpfilter", 4, 1u);
    // The same node is written a second time after the change, so its record must be built anew
    // and not be added to the earlier one.
    words = writeRecord(warp);
    EXPECT_EQ(formatVersion, 9u);
    EXPECT_EQ(words, (std::vector<uint32_t>{words.at(0), 1, 0, 0}));

    root->nodes.clear();
    root->outputNodes.clear();
    CompNodeStruct& sharpen = addFed(Desc::SHARPEN, Grayscale);
    words = writeRecord(sharpen);
    EXPECT_EQ(words.at(0) >> 28, 0u);
    // With default settings a sharpen is just its header and one input, with nothing in the top
    // four header bits.
    EXPECT_EQ(words.size(), 2u);

    struct NormalCase
    {
        bool input2Alpha;
        bool bit4;
        bool needsVersion5;
    };
    // Using the alpha of the second input sets bit 4 and needs no newer format. Turning it off
    // clears the bit and asks for version 5.
    for (const NormalCase c : {NormalCase{true, true, false}, NormalCase{false, false, true}}) {
        root->nodes.clear();
        root->outputNodes.clear();
        CompNodeStruct& normal = addFed(Desc::NORMAL, Color);
        setParameter(normal, "input2alpha", 4, unsigned(c.input2Alpha));
        words = writeRecord(normal);
        EXPECT_EQ((words.at(1) >> 4) & 1, unsigned(c.bit4));
        // The first case must end below version 5 although the warp above reached 9. The version
        // therefore has to be worked out again for every write.
        EXPECT_EQ(formatVersion.value_or(0) >= 5, c.needsVersion5);
    }

    root->nodes.clear();
    root->outputNodes.clear();
    CompNodeStruct& emboss = addFed(Desc::EMBOSS, Color);
    setParameter(emboss, "intensity", 256, 3.0f);
    words = writeRecord(emboss);
    // An intensity other than the default shows up as bit 1 of the word after the header, with the
    // other flags clear.
    EXPECT_EQ(words.at(1), 1u << 1);
}

// Each case must make the write fail as a whole, with exactly one error that names the node, the
// graph and the reason.
TEST_F(Records, NodesThisStageCannotWriteFailLoudly)
{
    struct Case
    {
        const char* name;
        Desc::FiltersEnum kind;
        const char* connectNothing;
        const char* expected;
    };
    const Case cases[] = {
        {"passthrough", Desc::PASSTHROUGH, nullptr, "has no record layout"},
        {"unconnected input", Desc::LEVELS, "input1", "input \"input1\" is not connected"},
        {"value processor without function or input", Desc::VALUEPROCESSOR, "#input",
         "a value processor needs its \"function\" parameter or, as a value passthrough, a linked \"#input\" of a value type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->nodes.clear();
        root->outputNodes.clear();
        context.errors.clear();
        CompNodeStruct& node = addFilter(c.kind, 42, Grayscale);
        // Only whether this field is null matters here, since its text is never used. The
        // passthrough gets a source so that it fails for its missing layout and not for a missing
        // input.
        if (!c.connectNothing) {
            CompNodeStruct& source = addFilter(Desc::UNIFORM, 100, Grayscale);
            connect(node, "input1", source);
        }
        addOutput(node, 7);
        EXPECT_FALSE(write());
        // No partial assembly may be left behind after a failure.
        EXPECT_TRUE(bytes.empty());
        const std::vector<QString> errors = errorsAtLevel(2);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("node 42"))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("pkg:///test/graph"))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.expected))) << errors[0].toStdString();
    }
}

// An SVG node refers to its command list (here one a compiled graph carried: its end word) and
// takes its background from a connected node (header bits 25-26 = 3) or from its colour
// parameter.
TEST_F(Records, SvgNodeRefersToItsListAndBackground)
{
    // The node is given a pointer and a size for these bytes. Static storage keeps them valid
    // while the records are written.
    static const std::uint8_t commands[4] = {};
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "background connected" : "background parameter");
        root->nodes.clear();
        root->outputNodes.clear();
        context.errors.clear();
        CompNodeStruct& node = addFilter(Desc::SVG, 42, Color);
        node.dataBlob = commands;
        node.dataBlobSize = sizeof commands;
        if (connected)
            connect(node, "background", addFilter(Desc::UNIFORM, 100, Color));
        addOutput(node, 7);
        const std::vector<uint32_t> words = writeRecord(node);
        EXPECT_TRUE(errorsAtLevel(2).empty());
        // A fixup marks a place in the record whose final offset has to be filled in later. The
        // command list must be the only one, with or without a connected background.
        ASSERT_EQ(node.recordStream->fixups().size(), 1u) << "one reference: the command list";
        const uint32_t background = (words.at(0) >> 25) & 3;
        if (connected) {
            EXPECT_EQ(background, 3u);
            // The background is added after the SVG node here, so the last word is compared with
            // the order number the node really has and not with a fixed one.
            EXPECT_EQ(words.back(), node.getInputNode("background")->orderIndex);
        } else {
            EXPECT_NE(background, 3u);
        }
    }
}

// A parameter whose value is a function graph is compiled into a program block of the record.
TEST_F(Records, FunctionParameterBecomesAProgram)
{
    CompNodeStruct& node = addFilter(Desc::BLUR, 42, Grayscale);
    CompNodeStruct& source = addFilter(Desc::UNIFORM, 100, Grayscale);
    connect(node, "input1", source);
    setParameter(node, "intensity", 256, 1.0f);
    // The parameter is first created with a plain value and then turned into a function, so it has
    // an entry to which the function graph can be attached.
    ParamStruct& intensity = *node.parameters["intensity"];
    auto function = std::make_shared<FuncGraphStruct>(&intensity);
    FuncNodeStruct time;
    // The node needs the shared description of the function, which is looked up in the library and
    // not built by hand.
    time.function = Zelk::QLMDataControl::DataDescAccessor::instance()->getFunctions()
                        .getFunction(Zelk::QLMData::Desc::FUNCTION_GET_FLOAT1).get();
    time.type = 256;
    time.data = new ParamStruct;
    time.data->type = 0x4000;
    time.data->value = std::string("$time");
    function->appendNode(std::move(time));
    // The node was moved into the graph, so the output must point at the stored element. The local
    // variable no longer holds the contents and ends with this test.
    function->outputNode = &function->nodes.back();
    // The type and the value change together: this type says that the value is a function graph
    // and not a number.
    intensity.type = DynamicParamValue;
    intensity.value = function;
    addOutput(node, 7);
    ASSERT_TRUE(write());
    EXPECT_TRUE(errorsAtLevel(2).empty());
    // One instruction: read built-in variable 0 ("$time") as a Float.
    EXPECT_NE(bytes.find(std::string("\x01\x00\x01\x05\x00\x00", 6)), std::string::npos);
}

// A value of the wrong type in the cache has to stop the write with one error and no bytes, not be
// converted or replaced by a default.
TEST_F(Records, CachedValueOfAnotherKindFailsTheBackEnd)
{
    CompNodeStruct& node = addFilter(Desc::UNIFORM, 5, Color);
    addOutput(node, 7);
    setCached(node, "outputsize", 3u); // not a pair
    EXPECT_FALSE(write());
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(errorsAtLevel(2).size(), 1u);
}

TEST_F(Records, DynamicOutputSizeGoesToItsProgramBlock)
{
    CompNodeStruct& node = addFilter(Desc::UNIFORM, 1, Color);
    addOutput(node, 7);
    ParamInputStruct& size = addInput(77, 8, "size");
    (void)size;
    // This input is declared but listed by no program, so it should be missing from the written
    // assembly.
    addInput(78, 8, "unread");
    DynamicProgram program;
    program.code = std::string("\x01\x00\x2A\x00", 4);
    program.inputs.push_back(77);
    // Nothing else in this graph needs a newer format, so the assembly read back must have exactly
    // version 3.
    program.formatVersion = 3;
    (*node.cachedValues)["outputsize"].program = program;
    ASSERT_TRUE(write());

    const std::vector<uint32_t> words = recordOf(node);
    ASSERT_EQ(words.size(), 2u); // header, reference to the program in the size part
    // The value 9 is bit 19, which is also set for static sizes, plus bit 16, which says that the
    // size comes from a program.
    EXPECT_EQ((words[0] >> 16) & 0xF, 9u);
    const Dyx::Vuv::LoadedDefinition& loaded = readBack();
    EXPECT_EQ(loaded.formatVersion, 3u);
    // The program's input is kept, the other one dropped.
    ASSERT_EQ(loaded.definition.inputs.size(), 1u);
    EXPECT_EQ(loaded.definition.inputs[0].uid, 77u);
    EXPECT_TRUE(loaded.definition.variants.front().outputs[0].flag); // descriptor bit 16
    // The reference points at the program's bytes.
    uint32_t reference;
    // The reference is the second word of the record, four bytes in. It is an offset from the
    // start of the unpacked data, not from the record.
    std::memcpy(&reference, loaded.definition.variants.front().nodes[0] + 4, 4);
    const uint8_t* code = loaded.unpacked->data + reference;
    // The bytes must arrive unchanged, which shows that the writer copies a finished program as it
    // is.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(code), 4), program.code);
}

} // namespace
