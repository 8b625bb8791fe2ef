#include "linker/output/OutputBuffer.h"
#include "linker/output/Piece.h"
#include "linker/output/PiecePool.h"
#include "linker/output/PieceWriter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Dyx::Linker::Detail;

namespace {

uint32_t wordIn(const ByteBuffer& buffer, uint64_t offset)
{
    uint32_t value;
    std::memcpy(&value, buffer.data() + offset, 4);
    return value;
}

// Writes a piece of the given bytes into a store.
void writePiece(Piece& piece, OutputBuffer& store, std::initializer_list<uint8_t> bytes)
{
    PieceWriter writer;
    writer.open(piece, store);
    writer.reserve(bytes.size());
    writer.putBytes(std::data(bytes), bytes.size());
    writer.close();
}

// A filler that writes n copies of one byte.
class RepeatFiller : public PieceFillBase
{
public:
    RepeatFiller(uint8_t byte, uint64_t n) : m_byte(byte), m_n(n) {}
    uint64_t size() const override { return m_n; }
    bool equals(const PieceFillBase& other) const override
    {
        auto* same = dynamic_cast<const RepeatFiller*>(&other);
        return same && same->m_byte == m_byte && same->m_n == m_n;
    }
    uint64_t hash() const override { return m_byte * 1000 + m_n; }
    void fill(PieceWriter& writer) const override
    {
        for (uint64_t i = 0; i < m_n; ++i)
            writer.put8(m_byte);
    }

private:
    uint8_t m_byte;
    uint64_t m_n;
};

} // namespace

TEST(OutputPieces, StoreStartsAt32KiBAndGrowsByDoublingWithOpenWritersRebased)
{
    ByteBuffer empty;
    OutputBuffer store(empty);
    EXPECT_EQ(store.size(), 0x8000u);

    ByteBuffer large;
    large.resize(100000);
    large.data()[5] = 42;
    OutputBuffer overLarge(large);
    EXPECT_EQ(overLarge.size(), 0x8000u) << "a larger backing reports 32 KiB";
    EXPECT_EQ(large.data()[5], 42) << "its bytes are kept";

    PiecePool pool;
    Piece& first = pool.allocate(4);
    Piece& second = pool.allocate(4);
    PieceWriter a;
    a.open(first, store);
    a.reserve(8);
    a.put32(0x11111111);
    PieceWriter b;
    b.open(second, store);
    b.reserve(0x10000); // forces the block to move while a is still open
    EXPECT_EQ(store.size(), 0x10000u * 2);
    b.put32(0x22222222);
    a.put32(0x33333333); // through the re-based pointer
    a.close();
    b.close();
    EXPECT_EQ(std::memcmp(first.data(), "\x11\x11\x11\x11\x33\x33\x33\x33", 8), 0);
    EXPECT_EQ(second.start, 8u);
}

TEST(OutputPieces, WritesPastTheReservationAreRefused)
{
    ByteBuffer backing;
    OutputBuffer store(backing);
    PiecePool pool;
    Piece& piece = pool.allocate(4);
    Piece& next = pool.allocate(4);
    PieceWriter writer;
    writer.open(piece, store);
    writer.reserve(6);
    writer.put32(1);
    EXPECT_THROW(writer.put32(2), PieceOverrun) << "4 + 4 bytes exceed the 6 reserved";
    writer.put16(3);
    EXPECT_THROW(writer.put8(4), PieceOverrun);
    EXPECT_THROW(writer.skip(1), PieceOverrun);
    EXPECT_THROW(writer.putRef(3, 0, 0), PieceOverrun);
    EXPECT_TRUE(piece.refs.empty()) << "a refused reference is not recorded";
    writer.close();
    EXPECT_EQ(piece.length, 6u);

    // An attached writer is bounded by the piece's length.
    PieceWriter again;
    again.attach(piece);
    again.put32(7);
    EXPECT_THROW(again.put32(8), PieceOverrun);
    again.close();

    // A region that is no longer the last of its store cannot grow into its neighbour.
    Piece& third = pool.allocate(4);
    PieceWriter early;
    early.open(next, store);
    early.reserve(4);
    PieceWriter late;
    late.open(third, store);
    late.reserve(4);
    EXPECT_THROW(early.reserve(8), PieceOverrun);
}

TEST(OutputPieces, LayoutPlacesReachablePiecesOnceDepthFirstAndPatchesReferences)
{
    ByteBuffer scratchBacking;
    OutputBuffer scratch(scratchBacking);
    PiecePool pool;
    Piece& six = pool.allocate(4);
    writePiece(six, scratch, {1, 2, 3, 4, 5, 6});
    Piece& aligned = pool.allocate(16);
    writePiece(aligned, scratch, {0xAA, 0xBB, 0xCC, 0xDD});
    Piece& unreachable = pool.allocate(64);
    writePiece(unreachable, scratch, {9, 9, 9, 9});
    // six refers to aligned (kind 1) and carries a kind 2 reference of its own.
    six.refs.push_back(PieceRef{0, 2, 77});
    Piece& parent = pool.allocate(4);
    {
        PieceWriter writer;
        writer.open(parent, scratch);
        writer.reserve(12);
        writer.putPieceRef(six);
        writer.putPieceRef(aligned);
        writer.putPieceRef(six);
        writer.close();
    }
    ByteBuffer linked;
    OutputBuffer store(linked);
    Piece& root = pool.allocate(4);
    PieceWriter writer;
    writer.open(root, store);
    writer.reserve(8);
    writer.put32(0xCAFEF00D);
    writer.putPieceRef(parent);
    pool.layout(writer);
    writer.close();

    // root 0-7, parent 8-19, six 20-25, padding to 32, aligned 32-35.
    EXPECT_EQ(parent.placed, 8u);
    EXPECT_EQ(six.placed, 20u);
    EXPECT_EQ(aligned.placed, 32u) << "16-aligned after a 6-byte piece";
    EXPECT_EQ(unreachable.placed, Piece::NotPlaced);
    EXPECT_EQ(root.length, 36u);
    EXPECT_EQ(wordIn(linked, 4), 8u);
    EXPECT_EQ(wordIn(linked, 8), 20u);
    EXPECT_EQ(wordIn(linked, 12), 32u);
    EXPECT_EQ(wordIn(linked, 16), 20u) << "a piece referenced twice is placed once";
    EXPECT_EQ(std::memcmp(linked.data() + 26, "\0\0\0\0\0\0", 6), 0) << "padding is zero";
    EXPECT_EQ(wordIn(linked, 32), 0xDDCCBBAAu);
    ASSERT_EQ(root.refs.size(), 1u) << "only references of other kinds are left";
    EXPECT_EQ(root.refs[0], (PieceRef{20, 2, 77}));
}

TEST(OutputPieces, FillerPiecesWriteTheirBytesAndStillPlaceTheirTargets)
{
    ByteBuffer scratchBacking;
    OutputBuffer scratch(scratchBacking);
    PiecePool pool;
    Piece& target = pool.allocate(4);
    writePiece(target, scratch, {7, 7, 7, 7});
    Piece& filled = pool.allocate(4);
    filled.setFiller(new RepeatFiller(0x5A, 5));
    filled.refs.push_back(PieceRef{0, PieceRef::PieceKind, reinterpret_cast<uint64_t>(&target)});
    EXPECT_EQ(filled.length, 5u);

    ByteBuffer linked;
    OutputBuffer store(linked);
    Piece& root = pool.allocate(4);
    PieceWriter writer;
    writer.open(root, store);
    writer.reserve(4);
    writer.putPieceRef(filled);
    target.refs.push_back(PieceRef{0, PieceRef::PieceKind, reinterpret_cast<uint64_t>(&root)});
    pool.layout(writer);
    writer.close();
    EXPECT_EQ(root.length, 16u) << "a reference back to the root does not copy the root again";
    EXPECT_EQ(wordIn(linked, 12), 0u) << "it points at offset 0";
    EXPECT_EQ(filled.placed, 4u);
    EXPECT_EQ(std::memcmp(linked.data() + 4, "\x5A\x5A\x5A\x5A\x5A", 5), 0);
    EXPECT_EQ(target.placed, 12u) << "the filler's own target is placed, its slot is not patched";
    EXPECT_TRUE(root.refs.empty());
}

TEST(OutputPieces, HashAndEqualityFollowBytesReferencesAndExternalAddresses)
{
    ByteBuffer backing;
    OutputBuffer store(backing);
    PiecePool pool;
    Piece& a = pool.allocate(4);
    writePiece(a, store, {1, 2, 3, 4});
    Piece& b = pool.allocate(16);
    writePiece(b, store, {1, 2, 3, 4});
    Piece& c = pool.allocate(4);
    writePiece(c, store, {1, 2, 3, 5});
    EXPECT_TRUE(a.equals(b)) << "equal bytes wherever they lie";
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a.equals(c));
    b.refs.push_back(PieceRef{0, 3, 1});
    EXPECT_FALSE(a.equals(b)) << "references take part";
    EXPECT_NE(a.hash(), b.hash());

    static const uint8_t bytes[8] = {1, 2, 3, 4, 1, 2, 3, 4};
    Piece& x = pool.allocate(4);
    x.setExternal(bytes, 4);
    Piece& y = pool.allocate(4);
    y.setExternal(bytes + 4, 4);
    Piece& z = pool.allocate(4);
    z.setExternal(bytes, 4);
    EXPECT_FALSE(x.equals(y)) << "external pieces compare addresses, not bytes";
    EXPECT_TRUE(x.equals(z));
    EXPECT_FALSE(x.equals(a)) << "a store piece never equals an external one";

    Piece& f1 = pool.allocate(4);
    f1.setFiller(new RepeatFiller(1, 3));
    Piece& f2 = pool.allocate(4);
    f2.setFiller(new RepeatFiller(1, 3));
    EXPECT_TRUE(f1.equals(f2));
    EXPECT_EQ(f1.hash(), RepeatFiller(1, 3).hash());
}
