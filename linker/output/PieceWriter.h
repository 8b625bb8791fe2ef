#pragma once
// A cursor writing one piece, every write checked against its region (`PieceOverrun`).

#include <cstdint>
#include <stdexcept>

namespace Dyx::Linker::Detail {

class OutputBuffer;
struct Piece;

// A write past the region a writer reserved (or past an attached piece's length). It is
// an internal error of the linker: the link ends with a message instead of overwriting
// the neighbouring pieces.
class PieceOverrun : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// A cursor writing one piece into its store. Every write is checked against the region
// reserved for the piece.
class PieceWriter
{
public:
    PieceWriter() = default;
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;
    // Leaves the store's list of open writers.
    ~PieceWriter();

    // Starts a new region for the piece at the end of the store (4-byte aligned).
    void open(Piece& piece, OutputBuffer& store);
    // Rewrites a piece that is already written; the bound is its length.
    void attach(Piece& piece);
    void reserve(uint64_t n) { reserveRegion(n, false); }
    void reserveExact(uint64_t n) { reserveRegion(n, true); }

    void put8(uint8_t value) { putRaw(&value, 1); }
    void put16(uint16_t value);
    void put32(uint32_t value);
    void putFloat(float value);
    void put64(uint64_t value);
    void putBytes(const void* source, uint64_t n) { putRaw(source, n); }
    uint8_t* skip(uint64_t n);
    void addRef(int32_t kind, uint64_t value);
    uint64_t putRef(int32_t kind, uint64_t value, uint32_t placeholder);
    uint64_t putPieceRef(Piece& target);
    void putPieceRefOrZero(Piece* target);
    void putRefU16(int32_t kind, uint64_t value, uint16_t v);

    // Ends the writing: the piece's length becomes at least the position.
    void close();
    void detach();

    Piece* piece() const { return m_piece; }
    uint64_t position() const { return m_position; }
    uint64_t reserved() const { return m_reserved; }
    bool isOpen() const { return m_linkBack != nullptr; }

private:
    friend class OutputBuffer;
    void link(OutputBuffer& store);
    void reserveRegion(uint64_t n, bool exact);
    void putRaw(const void* source, uint64_t n);
    void check(uint64_t n) const;

    Piece* m_piece = nullptr;
    uint64_t m_position = 0;
    uint8_t* m_data = nullptr;
    PieceWriter* m_next = nullptr;
    PieceWriter** m_linkBack = nullptr;
    uint64_t m_reserved = 0;
    bool m_attached = false;
};

} // namespace Dyx::Linker::Detail
