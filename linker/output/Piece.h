#pragma once
// A piece of the linked buffer: its bytes or deferred filler, and the references it records.

#include "package/io/assembly/UserAllocator.h"

#include <cstdint>
#include <vector>

namespace Dyx::Linker::Detail {

class OutputBuffer;
class PieceWriter;

// A reference recorded in a piece: kind 1 names another piece whose placed offset fills
// the 32-bit slot at offset; other kinds are resolved by the passes after layout.
struct PieceRef
{
    static constexpr int32_t PieceKind = 1;

    uint64_t offset = 0;
    int32_t kind = 0;
    uint64_t value = 0;

    bool operator==(const PieceRef&) const = default;
};

// Produces a piece's bytes only when the buffer is laid out.
class PieceFillBase
{
public:
    virtual ~PieceFillBase() = default;
    virtual uint64_t size() const = 0;
    virtual bool equals(const PieceFillBase& other) const = 0;
    virtual uint64_t hash() const = 0;
    // Writes size() bytes at the writer's position and advances it.
    virtual void fill(PieceWriter& writer) const = 0;
};

// A run of bytes of the linked buffer with its alignment and its references.
struct Piece
{
    static constexpr uint64_t NotPlaced = ~uint64_t(0);

    uint32_t index = 0xFFFFFFFF;
    OutputBuffer* store = nullptr;
    // With a store the offset of the region in it; without, the address of external bytes.
    uint64_t start = 0;
    uint64_t length = 0;
    PieceFillBase* filler = nullptr;
    std::vector<PieceRef, Zelk::UserAllocator<PieceRef>> refs;
    Piece* canonical = nullptr;
    uint64_t placed = NotPlaced;
    uint64_t alignment = 4;

    Piece() = default;
    explicit Piece(uint64_t align)
        : alignment(align)
    {
    }
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;
    ~Piece() { release(); }

    const uint8_t* data() const;
    void setExternal(const void* address, uint64_t n);
    // Takes ownership of a filler allocated with new.
    void setFiller(PieceFillBase* fill);
    uint64_t hash() const;
    bool equals(const Piece& other) const;

    // Places this piece alone at the writer (tail pieces).
    void placeInto(PieceWriter& writer);
    // Places, depth first, every piece that this piece's kind 1 references reach.
    void placeChildren(PieceWriter& writer);
    void release();
};

// Sharing tables hash with 64-bit FNV-1a per value and join values with this step.
uint64_t fnv1a(const void* bytes, uint64_t n);
uint64_t hashCombine(uint64_t seed, uint64_t value);

} // namespace Dyx::Linker::Detail
