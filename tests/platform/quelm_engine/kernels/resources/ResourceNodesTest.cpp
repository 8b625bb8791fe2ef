// The SVG, bitmap and text records parsed from a hand-made graph and rendered through a
// stand-in render context.
#include "platform/quelm_engine/src/LinkedGraph.h"
#include "platform/quelm_engine/src/nodes/NodeParsers.h"
#include "platform/quelm_engine/src/nodes/NodeRenderContext.h"
#include "tests/platform/quelm_engine/CoreTestContext.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;

// One node's record (header bytes and body) followed by its pieces; offsets are buffer
// offsets, as the records hold them.
class GraphBytes {
public:
    explicit GraphBytes(uint8_t kind, uint8_t sizeByte, uint8_t flagsA, uint8_t flagsB)
    {
        node_.kind = kind;
        node_.sizeByte = sizeByte;
        node_.flagsA = flagsA;
        node_.flagsB = flagsB;
        bytes_ = {kind, sizeByte, flagsA, flagsB};
    }
    GraphBytes& word(uint32_t value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes_.insert(bytes_.end(), p, p + 4);
        return *this;
    }
    GraphBytes& real(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return word(bits);
    }
    GraphBytes& raw(const std::vector<uint8_t>& bytes)
    {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Room for a reference to a piece added later.
    std::size_t placeholder()
    {
        word(0);
        return bytes_.size() - 4;
    }
    // Appends a piece at a 64-byte boundary and returns its offset; fills the placeholder.
    uint32_t piece(const std::vector<uint8_t>& bytes, std::optional<std::size_t> reference = std::nullopt)
    {
        while (bytes_.size() % 64)
            bytes_.push_back(0);
        const uint32_t offset = static_cast<uint32_t>(bytes_.size());
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        if (reference)
            std::memcpy(bytes_.data() + *reference, &offset, 4);
        pieces_.push_back({offset, static_cast<uint32_t>(bytes.size())});
        return offset;
    }

    LinkedGraph graph() const
    {
        LinkedGraph graph;
        std::vector<uint8_t> padded = bytes_;
        padded.resize(padded.size() + 64, 0);
        graph.bytes = AlignedBytes(padded.data(), padded.size());
        graph.nodes = {node_};
        graph.tailPieces = pieces_;
        return graph;
    }

private:
    LinkedNode node_;
    std::vector<uint8_t> bytes_;
    std::vector<LinkedPiece> pieces_;
};

std::vector<uint8_t> readDataFile(const std::string& relative)
{
    std::ifstream file(VornikTest::dataDir() + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> words(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

std::vector<uint8_t> fullSquareList()
{
    std::vector<uint8_t> list = {3, 255, 0, 0}; // solid red
    const std::vector<uint8_t> strip = words({1, 4});
    list.insert(list.end(), strip.begin(), strip.end());
    for (float v : {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        const std::vector<uint8_t> w = words({bits});
        list.insert(list.end(), w.begin(), w.end());
    }
    list.resize(list.size() + 8, 0);
    return list;
}

TEST(ResourceNodes, SvgRendersItsShapeList)
{
    // Colour SVG, 4 x 2, constant background (mode 1 at flags B 5-6).
    GraphBytes bytes(11, 0x21, 0, 1u << 5);
    const std::size_t list = bytes.placeholder();
    bytes.real(0.0f).real(0.0f).real(1.0f).real(1.0f);
    bytes.piece(fullSquareList(), list);
    const LinkedGraph graph = bytes.graph();
    RecordReader reader(graph, 0);
    std::unique_ptr<EngineNode> node = parseResourceNode(reader);
    ASSERT_TRUE(node) << reader.error();
    CoreTestContext context(4, 2);
    ASSERT_TRUE(node->render(context).ok());
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(context.output->texel(x, y), (Texel{1, 0, 0, 1}));
}

TEST(ResourceNodes, DamagedShapeListNamesTheNode)
{
    GraphBytes bytes(10, 0x11, 0, 0);
    const std::size_t list = bytes.placeholder();
    bytes.piece(words({7, 0, 0}), list); // item kind 7 never reaches the engine
    const LinkedGraph graph = bytes.graph();
    RecordReader reader(graph, 0);
    EXPECT_FALSE(parseResourceNode(reader));
    EXPECT_NE(reader.error().find("node 0"), std::string::npos) << reader.error();
    EXPECT_NE(reader.error().find("shape list"), std::string::npos) << reader.error();
}

TEST(ResourceNodes, SvgFromPathInputIsRefusedWhenRendered)
{
    // Flags B bit 4: the shapes come from an input-parameter reference.
    GraphBytes bytes(10, 0x11, 0, 0x10 | (1u << 5));
    bytes.word(0).real(0.5f);
    const LinkedGraph graph = bytes.graph();
    RecordReader reader(graph, 0);
    std::unique_ptr<EngineNode> node = parseResourceNode(reader);
    ASSERT_TRUE(node) << reader.error();
    CoreTestContext context(2, 2);
    const EngineError error = node->render(context);
    EXPECT_EQ(error.status, QuelmStatus_NotSupported);
    EXPECT_NE(error.message.find("node 0 (kind 10"), std::string::npos) << error.message;
    EXPECT_FALSE(context.output);
}

TEST(ResourceNodes, Bitmaps)
{
    // Colour depth 0 (RGBA8) raw pixels, 2 x 2; flags A bit 1 colour.
    const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};
    {
        GraphBytes bytes(33, 0x11, 0x2, 0);
        bytes.word(0);
        bytes.piece(pixels);
        const LinkedGraph graph = bytes.graph();
        RecordReader reader(graph, 0);
        std::unique_ptr<EngineNode> node = parseResourceNode(reader);
        ASSERT_TRUE(node) << reader.error();
        CoreTestContext same(2, 2);
        ASSERT_TRUE(node->render(same).ok());
        EXPECT_EQ(std::memcmp(same.output->row(0), pixels.data(), pixels.size()), 0);
        // At the bitmap's size the result is the graph's own pixels when they are aligned
        // for an image, a copy otherwise.
        const uint8_t* stored = std::search(graph.bytes.data(), graph.bytes.data() + graph.bytes.size(),
                                            pixels.begin(), pixels.end());
        const bool aligned = reinterpret_cast<std::uintptr_t>(stored) % 64 == 0;
        EXPECT_EQ(same.output->row(0) == stored, aligned);
        // A smaller node (the handle's maximum size) stretches the bitmap bilinearly.
        CoreTestContext smaller(1, 1);
        ASSERT_TRUE(node->render(smaller).ok());
        EXPECT_NEAR(smaller.output->texel(0, 0)[0], (255 + 10) / 4 / 255.0f, 1.0f / 255.0f);
    }
    {
        // No data: transparent black.
        GraphBytes bytes(33, 0x11, 0x2, 0);
        bytes.word(0xFFFFFFFFu);
        const LinkedGraph graph = bytes.graph();
        RecordReader reader(graph, 0);
        std::unique_ptr<EngineNode> node = parseResourceNode(reader);
        ASSERT_TRUE(node) << reader.error();
        CoreTestContext context(3, 2);
        ASSERT_TRUE(node->render(context).ok());
        EXPECT_EQ(context.output->texel(2, 1), (Texel{0, 0, 0, 0}));
    }
    {
        // A JPEG record (flags A bit 0, flags B bit 2) on a gray 16-bit node: the gray of
        // the decoded colours, resampled to the node's size.
        const std::vector<uint8_t> jpeg = readDataFile("engine/resources/bitmap-halves.jpg");
        std::vector<uint8_t> record = words({static_cast<uint32_t>(jpeg.size())});
        record.insert(record.end(), jpeg.begin(), jpeg.end());
        GraphBytes bytes(32, 0x32, 0x1, 0x4);
        bytes.word(0);
        bytes.piece(record);
        const LinkedGraph graph = bytes.graph();
        RecordReader reader(graph, 0);
        std::unique_ptr<EngineNode> node = parseResourceNode(reader);
        ASSERT_TRUE(node) << reader.error();
        CoreTestContext context(8, 4);
        ASSERT_TRUE(node->render(context).ok());
        EXPECT_EQ(context.output->format(), StorageFormat::Gray16);
        EXPECT_NEAR(context.output->gray(1, 2), (200 + 40 + 40) / 3.0f / 255.0f, 4.0f / 255.0f);
        EXPECT_NEAR(context.output->gray(6, 2), (40 + 60 + 220) / 3.0f / 255.0f, 4.0f / 255.0f);
    }
}

TEST(ResourceNodes, DamagedBitmapsNameTheNode)
{
    struct Case {
        const char* name;
        uint8_t flagsA;
        uint8_t flagsB;
        std::vector<uint8_t> piece;
        uint32_t index;
        const char* message;
    } cases[] = {
        {"piece too small", 0x2, 0, std::vector<uint8_t>(15, 0), 0, "needs 16 bytes"},
        {"no such piece", 0x2, 0, std::vector<uint8_t>(16, 0), 1, "not among"},
        {"JPEG not readable", 0x1, 0x4, words({8, 1, 2}), 0, "cannot be read"},
        {"JPEG length past", 0x1, 0x4, words({80, 1, 2}), 0, "run past"},
    };
    for (const Case& c : cases) {
        GraphBytes bytes(33, 0x11, c.flagsA, c.flagsB);
        bytes.word(c.index);
        bytes.piece(c.piece);
        const LinkedGraph graph = bytes.graph();
        RecordReader reader(graph, 0);
        EXPECT_FALSE(parseResourceNode(reader)) << c.name;
        EXPECT_NE(reader.error().find("node 0"), std::string::npos) << c.name << ": " << reader.error();
        EXPECT_NE(reader.error().find(c.message), std::string::npos) << c.name << ": " << reader.error();
    }
}

// A colour text node "abc" with its font blob; frontcolor by default, background constant.
LinkedGraph textGraph(const std::vector<uint8_t>& font)
{
    // Body byte 0: tiling 3, font size mode 1 at bits 6-7; flags B: background mode 1.
    GraphBytes bytes(35, 0x55, 0, 1u << 6);
    bytes.raw({3 | (1u << 6), 0, 0, 0});
    const std::size_t text = bytes.placeholder();
    const std::size_t blob = bytes.placeholder();
    bytes.real(0.0f).real(0.0f).real(0.5f).real(1.0f); // background
    bytes.real(0.4f);                                     // font size
    bytes.piece(words({3, 'a', 'b', 'c'}), text);
    std::vector<uint8_t> shared = words({77, static_cast<uint32_t>(font.size())});
    shared.insert(shared.end(), font.begin(), font.end());
    bytes.piece(shared, blob);
    return bytes.graph();
}

TEST(ResourceNodes, TextDrawsWithItsFontAndRefusesAnUnusableOne)
{
    const std::vector<uint8_t> font = readDataFile("cooker/resources/vornik-test.ttf");
    ASSERT_FALSE(font.empty());
    {
        const LinkedGraph graph = textGraph(font);
        RecordReader reader(graph, 0);
        std::unique_ptr<EngineNode> node = parseResourceNode(reader);
        ASSERT_TRUE(node) << reader.error();
        CoreTestContext context(32, 32);
        ASSERT_TRUE(node->render(context).ok());
        // White ink at the anchor's row, the background at the top-left corner.
        EXPECT_NEAR(context.output->texel(0, 0)[2], 0.5f, 1.0f / 255.0f);
        float brightest = 0.0f;
        for (uint32_t x = 0; x < 32; ++x)
            brightest = std::max(brightest, context.output->texel(x, 14)[0]);
        EXPECT_EQ(brightest, 1.0f);
    }
    {
        std::vector<uint8_t> damaged = font;
        damaged[24] = 0x7F; // a table beyond the font's bytes
        const LinkedGraph graph = textGraph(damaged);
        RecordReader reader(graph, 0);
        std::unique_ptr<EngineNode> node = parseResourceNode(reader);
        ASSERT_TRUE(node) << reader.error();
        CoreTestContext context(16, 16);
        const EngineError error = node->render(context);
        EXPECT_FALSE(error.ok());
        EXPECT_NE(error.message.find("node 0 (kind 35"), std::string::npos) << error.message;
        EXPECT_NE(error.message.find("font"), std::string::npos) << error.message;
    }
}

} // namespace
} // namespace QuelmEngineTest
