// Records of the gradient map (packed and float keys), the dynamic gradient and the curve.
#include "AssemblyWriterFixture.h"

#include "cooker/structures/CurveStruct.h"
#include "cooker/structures/GradientStruct.h"

using namespace Zelk::Cooker::Detail;
using namespace WriterTest;
namespace Desc = Zelk::QLMData::Desc;

namespace {

class GradientCurveRecords : public AssemblyWriterFixture
{
protected:
    // A node of the given kind fed on "input1" (and "input2") by a grayscale uniform.
    CompNodeStruct& addRemap(Desc::FiltersEnum kind, uint32_t type, unsigned format = 0)
    {
        CompNodeStruct& source = addFilter(Desc::UNIFORM, 100, Grayscale);
        CompNodeStruct& node = addFilter(kind, 1, type, {{8, 8}}, format);
        connect(node, "input1", source);
        connect(node, "input2", source);
        addOutput(node, 7);
        return node;
    }

    GradientStruct& gradientOf(CompNodeStruct& node, std::vector<GradientNodeKey> keys)
    {
        node.gradient = new GradientStruct;
        node.gradient->owner = &node;
        node.gradient->keys.assign(keys.begin(), keys.end());
        return *node.gradient;
    }

    // The record words of the node after the header word, read back from the written assembly.
    std::vector<uint32_t> writtenRecord(size_t nodeIndex, size_t count)
    {
        const auto& loaded = readBack();
        const uint8_t* record = loaded.definition.variants.front().nodes.at(nodeIndex);
        return wordsAt(record + 4, count);
    }

    // count words of the block that the reference word points at.
    std::vector<uint32_t> referencedWords(uint32_t reference, size_t count)
    {
        const auto& loaded = readBack();
        EXPECT_TRUE(loaded.unpacked->contains(reference, 4 * count));
        return wordsAt(loaded.unpacked->pointerAt(reference), count);
    }

    static std::vector<uint32_t> wordsAt(const uint8_t* at, size_t count)
    {
        std::vector<uint32_t> words(count);
        std::memcpy(words.data(), at, 4 * count);
        return words;
    }
};

TEST_F(GradientCurveRecords, GradientKeysArePackedOrFloatByLevelModeAndFormat)
{
    const uint32_t half = floatBits(0.5f);
    const uint32_t one = floatBits(1.0f);
    struct Case
    {
        const char* name;
        uint32_t type;
        int mode;
        unsigned format;
        bool repeat;
        std::vector<GradientNodeKey> keys;
        uint32_t version;     // after the write
        uint32_t flags;       // header bits 24-27
        bool smoothness;      // a float after the key count
        std::vector<uint32_t> block;
    };
    const Case cases[] = {
        // Below level 8 the packed midpoint is always -32768.
        {"packed grey, level 2",
         Grayscale,
         0,
         0,
         false,
         {{0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, 0.5f}, {1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 0.5f}},
         2,
         0x1,
         false,
         {0x00000000, 0xFFFF8000, 0x8000FFFF}},
        // Components limited to 0 ... 1; repeat raises to 5 (after the level was read).
        {"packed colour with repeat",
         Color,
         0,
         0,
         true,
         {{0.5f, {1.2f, -0.5f, 0.5f, 1.0f}, 0.0f}},
         5,
         0x5,
         false,
         {0x00FF8000, 0x8000FF80}},
        // A 16-bit graph keeps its colour keys' floats, where 8 bits would round them to 1/255.
        {"float colour at 16 bits",
         Color,
         0,
         1,
         false,
         {{0.5f, {0.85695f, 0.5f, 0.0f, 1.0f}, 0.0f}},
         2,
         0x1 | 0x2,
         false,
         {half, floatBits(0.85695f), half, 0, one, floatBits(-1.0f)}},
        // Mode 1 with a midpoint that is not 0 gives level 8: mode in bits 24-25, float keys.
        {"float colour, own midpoints",
         Color,
         1,
         2,
         false,
         {{0.5f, {1.0f, 0.5f, 0.0f, 1.0f}, 0.25f}},
         8,
         0x1 | 0x4,
         false,
         {half, one, half, 0, one, floatBits(0.25f)}},
        // Mode 2 is Bezier-like: level 8, float keys without midpoints, the smoothness follows.
        {"float grey, bezier-like",
         Grayscale,
         2,
         0,
         true,
         {{1.0f, {0.5f, 1.0f, 0.0f, 1.0f}, 0.25f}},
         8,
         0x2 | 0x4 | 0x8,
         true,
         {one, half}},
        // Mode 1 with every midpoint 0 needs nothing newer; below level 8 it has no midpoints.
        {"mode 1, zero midpoints",
         Grayscale,
         1,
         0,
         false,
         {{0.5f, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f}},
         2,
         0x0,
         false,
         {0xFFFF8000}},
        {"mode 3 needs level 9",
         Grayscale,
         3,
         0,
         false,
         {{0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f}},
         9,
         0x3,
         false,
         {0xFFFF0000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->nodes.clear();
        root->outputNodes.clear();
        formatVersion.reset();
        CompNodeStruct& node = addRemap(Desc::GRADIENT, c.type, c.format);
        gradientOf(node, c.keys);
        setParameter(node, "interpmode", 16, unsigned(c.mode));
        setParameter(node, "addressingrepeat", 4, unsigned(c.repeat));
        setParameter(node, "smoothness", 256, 0.75f);
        ASSERT_TRUE(write());
        EXPECT_EQ(formatVersion.value_or(0), c.version);
        const std::vector<uint32_t> record = recordOf(node);
        EXPECT_EQ(record.at(0) >> 24, c.flags);
        EXPECT_EQ(record.at(1), 0u);                  // input1: node index 0
        EXPECT_EQ(record.at(2), uint32_t(c.keys.size())); // key count, reserved 0
        if (c.smoothness) {
            EXPECT_EQ(record.at(3), floatBits(0.75f));
        }
        const size_t reference = c.smoothness ? 3 : 2;
        const uint32_t keyBlock = writtenRecord(1, reference + 1).at(reference);
        EXPECT_EQ(referencedWords(keyBlock, c.block.size()), c.block);
    }
}

TEST_F(GradientCurveRecords, DynamicGradientReadsTwoInputsAndItsCoordinate)
{
    CompNodeStruct& node = addRemap(Desc::DYNGRADIENT, Color);
    setParameter(node, "addressingrepeat", 4, 1u);
    setParameter(node, "coordinate", 256, 0.25f);
    setParameter(node, "uvselector", 16, 7u); // limited to 1
    ASSERT_TRUE(write());
    EXPECT_EQ(formatVersion.value_or(0), 5u);
    const std::vector<uint32_t> record = recordOf(node);
    EXPECT_EQ(record.at(0) & 0xFF, 39u); // colour variant of 38
    EXPECT_EQ(record.at(0) >> 24, 0x1u | 0x2u | 0x8u);
    EXPECT_EQ(std::vector<uint32_t>(record.begin() + 1, record.end()), (std::vector<uint32_t>{0, 0, floatBits(0.25f)}));

    // Without repeat and with a default coordinate: level 4, nothing but the indices.
    root->nodes.clear();
    root->outputNodes.clear();
    formatVersion.reset();
    CompNodeStruct& plain = addRemap(Desc::DYNGRADIENT, Grayscale);
    ASSERT_TRUE(write());
    EXPECT_EQ(formatVersion.value_or(0), 4u);
    EXPECT_EQ(recordOf(plain), (std::vector<uint32_t>{38u | 0x88u << 8 | 0x80000u, 0, 0}));
}

TEST_F(GradientCurveRecords, CurveBlocksHoldOneChannelForGreyAndFiveForColour)
{
    const CurveNodePoint low{{0.0f, 0.25f}, {0.0f, 0.0f}, {0.5f, 0.5f}};
    const CurveNodePoint high{{1.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 1.0f}};
    const auto pointWords = [](const CurveNodePoint& p) {
        return std::vector<uint32_t>{floatBits(p.position.first), floatBits(p.position.second), floatBits(p.left.first),
                                     floatBits(p.left.second),     floatBits(p.right.first),    floatBits(p.right.second)};
    };
    for (const uint32_t type : {Grayscale, Color}) {
        SCOPED_TRACE(type);
        root->nodes.clear();
        root->outputNodes.clear();
        formatVersion.reset();
        CompNodeStruct& node = addRemap(Desc::CURVE, type);
        node.curve = new CurveStruct;
        node.curve->channels[CurveStruct::Luminance].assign({low, high});
        node.curve->channels[CurveStruct::Blue].assign({high});
        node.curve->exposed = type == Color;
        setParameter(node, "addressingrepeat", 4, 1u);
        ASSERT_TRUE(write());
        // Exposed curves need level 8 from the start; others raise to 5.
        EXPECT_EQ(formatVersion.value_or(0), type == Color ? 8u : 5u);
        const std::vector<uint32_t> record = recordOf(node);
        EXPECT_EQ(record.at(0) >> 24, type == Color ? 0x3u : 0x1u);
        EXPECT_EQ(record.at(1), 0u);                         // input1
        EXPECT_EQ(record.at(2), type == Color ? 3u : 2u);    // points in the channels written

        std::vector<uint32_t> expected{2};
        for (const CurveNodePoint& p : {low, high})
            for (uint32_t word : pointWords(p))
                expected.push_back(word);
        if (type == Color) {
            expected.insert(expected.end(), {0, 0, 1}); // red, green, blue (one point)
            for (uint32_t word : pointWords(high))
                expected.push_back(word);
            expected.push_back(0); // alpha
        }
        const uint32_t block = writtenRecord(1, 3).at(2);
        EXPECT_EQ(referencedWords(block, expected.size()), expected);
    }
}

TEST_F(GradientCurveRecords, RemapNodesWithoutTheirInputFailLoudly)
{
    for (const Desc::FiltersEnum kind : {Desc::GRADIENT, Desc::CURVE, Desc::DYNGRADIENT}) {
        SCOPED_TRACE(kind);
        root->nodes.clear();
        root->outputNodes.clear();
        context.errors.clear();
        CompNodeStruct& node = addFilter(kind, 42, Color);
        gradientOf(node, {{0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f}});
        node.curve = new CurveStruct;
        addOutput(node, 7);
        EXPECT_FALSE(write());
        EXPECT_TRUE(bytes.empty());
        const std::vector<QString> errors = errorsAtLevel(2);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("node 42"))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("\"input1\" is not connected"))) << errors[0].toStdString();
    }
}

} // namespace
