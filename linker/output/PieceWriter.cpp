#include "linker/output/PieceWriter.h"

#include "linker/output/OutputBuffer.h"
#include "linker/output/Piece.h"

#include <cstring>
#include <string>

namespace Dyx::Linker::Detail {

PieceWriter::~PieceWriter()
{
    detach();
}

void PieceWriter::link(OutputBuffer& store)
{
    m_next = store.m_writers;
    if (m_next)
        m_next->m_linkBack = &m_next;
    store.m_writers = this;
    m_linkBack = &store.m_writers;
}

void PieceWriter::open(Piece& piece, OutputBuffer& store)
{
    detach();
    store.setTotal((store.total() + 3) & ~uint64_t(3));
    piece.store = &store;
    piece.start = store.total();
    m_piece = &piece;
    m_position = 0;
    m_reserved = 0;
    m_attached = false;
    m_data = store.bytes() + piece.start;
    link(store);
}

void PieceWriter::attach(Piece& piece)
{
    if (!piece.store)
        throw PieceOverrun("piece writer: attach to a piece without a store");
    detach();
    m_piece = &piece;
    m_position = 0;
    m_reserved = 0;
    m_attached = true;
    m_data = piece.store->bytes() + piece.start;
    link(*piece.store);
}

void PieceWriter::reserveRegion(uint64_t n, bool exact)
{
    if (m_attached)
        throw PieceOverrun("piece writer: an attached piece cannot grow");
    if (m_position + n <= m_reserved)
        return;
    OutputBuffer& store = *m_piece->store;
    // Growing is only sound while this region is the last of its store.
    if (store.total() != m_piece->start + m_reserved)
        throw PieceOverrun("piece writer: region to grow is not the last of its store");
    store.setTotal(store.total() + (m_position + n - m_reserved), exact);
    m_reserved = m_position + n;
}

void PieceWriter::check(uint64_t n) const
{
    const uint64_t bound = m_attached ? m_piece->length : m_reserved;
    if (!m_piece || n > bound || m_position > bound - n)
        throw PieceOverrun("piece writer: write of " + std::to_string(n) + " bytes at " + std::to_string(m_position) +
                           " past the reserved " + std::to_string(bound));
}

void PieceWriter::putRaw(const void* source, uint64_t n)
{
    check(n);
    if (n != 0)
        std::memcpy(m_data + m_position, source, n);
    m_position += n;
}

void PieceWriter::put16(uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    putRaw(bytes, 2);
}

void PieceWriter::put32(uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    putRaw(bytes, 4);
}

void PieceWriter::putFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    put32(bits);
}

void PieceWriter::put64(uint64_t value)
{
    put32(uint32_t(value));
    put32(uint32_t(value >> 32));
}

uint8_t* PieceWriter::skip(uint64_t n)
{
    check(n);
    uint8_t* at = m_data + m_position;
    m_position += n;
    return at;
}

void PieceWriter::addRef(int32_t kind, uint64_t value)
{
    m_piece->refs.push_back(PieceRef{m_position, kind, value});
}

uint64_t PieceWriter::putRef(int32_t kind, uint64_t value, uint32_t placeholder)
{
    check(4);
    const uint64_t slot = m_position;
    addRef(kind, value);
    put32(placeholder);
    return slot;
}

uint64_t PieceWriter::putPieceRef(Piece& target)
{
    return putRef(PieceRef::PieceKind, reinterpret_cast<uint64_t>(&target), 0);
}

void PieceWriter::putPieceRefOrZero(Piece* target)
{
    if (target)
        putPieceRef(*target);
    else
        put32(0);
}

void PieceWriter::putRefU16(int32_t kind, uint64_t value, uint16_t v)
{
    check(2);
    addRef(kind, value);
    put16(v);
}

void PieceWriter::close()
{
    if (m_piece && m_position > m_piece->length)
        m_piece->length = m_position;
    detach();
}

void PieceWriter::detach()
{
    if (!m_linkBack)
        return;
    *m_linkBack = m_next;
    if (m_next)
        m_next->m_linkBack = m_linkBack;
    m_linkBack = nullptr;
    m_next = nullptr;
}

} // namespace Dyx::Linker::Detail
