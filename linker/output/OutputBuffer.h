#pragma once
// A growable store of piece bytes over a backing buffer it does not own.

#include "linker/output/ByteBuffer.h"

#include <cstdint>

namespace Dyx::Linker::Detail {

class PieceWriter;

// A growable store of piece bytes over a backing buffer it does not own. Pieces of one
// store are written one after the other; open writers are re-based when the block moves.
class OutputBuffer
{
public:
    static constexpr uint64_t MinimumSize = 0x8000;

    // Brings the backing to at least 32 KiB (keeping its bytes) and reports 32 KiB.
    explicit OutputBuffer(ByteBuffer& backing);
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    ByteBuffer& backing() { return *m_buffer; }
    uint8_t* bytes() { return m_buffer->data(); }
    uint64_t total() const { return m_total; }
    uint64_t size() const { return m_buffer->size(); }

    // Takes total bytes into use; the backing grows by doubling (or exactly) when needed.
    void setTotal(uint64_t total, bool exact = false);

private:
    friend class PieceWriter;
    void grow(bool exact);

    ByteBuffer* m_buffer;
    uint64_t m_total = 0;
    PieceWriter* m_writers = nullptr;
};

} // namespace Dyx::Linker::Detail
