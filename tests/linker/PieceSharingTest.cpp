#include "linker/passes/PieceSharing.h"
#include "linker/records/BitmapFillers.h"
#include "support/RecordHarness.h"

#include <gtest/gtest.h>

namespace RecordTest {

namespace {

// Node entries whose record pieces hold given words and refer to given child pieces.
class SharingBench
{
public:
    SharingBench()
        : settings(0x13, options.data(), nullptr)
        , pass(settings, values)
    {
    }

    Detail::Piece& piece(std::vector<uint32_t> words, std::vector<Detail::Piece*> children = {},
                         std::vector<uint32_t> nodeRefs = {})
    {
        Detail::Piece& p = pass.pieces.allocate(4);
        Detail::PieceWriter writer;
        writer.open(p, pass.mainStore);
        writer.reserve(4 * (words.size() + children.size() + nodeRefs.size()));
        for (uint32_t word : words)
            writer.put32(word);
        for (Detail::Piece* child : children)
            writer.putPieceRef(*child);
        for (uint32_t node : nodeRefs)
            writer.putRef(2, node, 0);
        writer.close();
        return p;
    }

    Detail::NodeEntry& node(Detail::Piece& record, std::vector<uint32_t> dependencies = {})
    {
        Detail::NodeEntry& entry = pass.nodes.emplace_back();
        entry.record = &record;
        entry.globalIndex = uint32_t(pass.nodes.size() - 1);
        entry.dependencies.assign(dependencies.begin(), dependencies.end());
        return entry;
    }

    std::vector<uint32_t> run(uint32_t option)
    {
        Detail::PieceSharing sharing(option);
        sharing.run(pass);
        return sharing.indexMap();
    }

    std::array<uint64_t, 5> options{0, 255, 0, 255, 0x10000};
    Detail::LinkSettings settings;
    Detail::InputValueTable values;
    Detail::PassContext pass;
};

} // namespace

TEST(PieceSharing, EqualSubtreesCollapseAndNodesMerge)
{
    SharingBench bench;
    Detail::Piece& childA = bench.piece({7, 8});
    Detail::Piece& childB = bench.piece({7, 8});
    bench.node(bench.piece({1}, {&childA}));
    bench.node(bench.piece({1}, {&childB}));
    bench.node(bench.piece({2}, {}, {1}), {1});
    const std::vector<uint32_t> map = bench.run(3);
    EXPECT_EQ(map, (std::vector<uint32_t>{0, 0, 2}));
    EXPECT_EQ(bench.pass.nodes[0].record, bench.pass.nodes[1].record) << "one record piece";
    EXPECT_EQ(childB.canonical, &childA) << "one child piece";
    EXPECT_EQ(bench.pass.nodes[2].dependencies[0], 0u) << "a later reader is renumbered to the node that stays";
    EXPECT_EQ(bench.pass.nodes[2].record->refs.back().value, 0u) << "and so is its node reference";
}

TEST(PieceSharing, OptionBitsChooseWhatIsShared)
{
    {
        // Merging alone leaves equal children distinct, so their parents stay distinct.
        SharingBench bench;
        Detail::Piece& childA = bench.piece({7});
        Detail::Piece& childB = bench.piece({7});
        bench.node(bench.piece({1}, {&childA}));
        bench.node(bench.piece({1}, {&childB}));
        EXPECT_TRUE(bench.run(2).empty()) << "no node merged: the map ends empty";
        EXPECT_NE(bench.pass.nodes[0].record, bench.pass.nodes[1].record);
    }
    {
        // Sharing references alone: equal records become one piece, node numbers stay.
        SharingBench bench;
        bench.node(bench.piece({1}));
        bench.node(bench.piece({1}));
        Detail::Piece& program = bench.piece({9});
        Detail::Piece& sameProgram = bench.piece({9});
        bench.node(bench.piece({5}, {&program}));
        Detail::NodeEntry& second = bench.pass.nodes[1];
        second.functionRef = Detail::FunctionPieceRef{&sameProgram, 0xFFFFFFFF};
        EXPECT_TRUE(bench.run(1).empty());
        EXPECT_EQ(bench.pass.nodes[0].record, bench.pass.nodes[1].record);
        EXPECT_EQ(second.functionRef.piece, &sameProgram);
        EXPECT_EQ(bench.pass.nodes[2].record->refs[0].value, reinterpret_cast<uint64_t>(&sameProgram))
            << "a function reference's piece is shared with the pieces records refer to";
    }
    {
        // Both bits clear: the pass does not run.
        SharingBench bench;
        Detail::Piece& first = bench.piece({1});
        Detail::Piece& copy = bench.piece({1});
        bench.node(first);
        bench.node(copy);
        EXPECT_TRUE(bench.run(0).empty());
        EXPECT_EQ(bench.pass.nodes[1].record, &copy);
        EXPECT_EQ(copy.canonical, nullptr);
    }
}

TEST(PieceSharing, ConversionsOfOneBitmapShareAPiece)
{
    SharingBench bench;
    const uint8_t pixels[4] = {1, 2, 3, 4};
    Detail::Piece& a = bench.pass.pieces.allocate(64);
    a.setFiller(new Detail::DecodeBitmapConvert(pixels, 3, 35, 1));
    Detail::Piece& b = bench.pass.pieces.allocate(64);
    b.setFiller(new Detail::DecodeBitmapConvert(pixels, 3, 35, 1));
    Detail::Piece& other = bench.pass.pieces.allocate(64);
    other.setFiller(new Detail::DecodeBitmapConvert(pixels, 3, 7, 1));
    bench.node(bench.piece({1}, {&a}));
    bench.node(bench.piece({2}, {&b, &other}));
    bench.run(1);
    EXPECT_EQ(b.canonical, &a);
    EXPECT_EQ(other.canonical, &other);
    EXPECT_EQ(bench.pass.nodes[1].record->refs[0].value, reinterpret_cast<uint64_t>(&a));
}

} // namespace RecordTest
