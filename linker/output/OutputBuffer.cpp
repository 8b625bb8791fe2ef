#include "linker/output/OutputBuffer.h"

#include "linker/output/Piece.h"
#include "linker/output/PieceWriter.h"

namespace Dyx::Linker::Detail {

OutputBuffer::OutputBuffer(ByteBuffer& backing)
    : m_buffer(&backing)
{
    m_buffer->resize(MinimumSize);
}

void OutputBuffer::setTotal(uint64_t total, bool exact)
{
    m_total = total;
    if (m_total > m_buffer->size())
        grow(exact);
}

void OutputBuffer::grow(bool exact)
{
    const uint8_t* before = m_buffer->data();
    uint64_t size = m_buffer->size();
    if (exact) {
        size = m_total;
    } else {
        while (size < m_total)
            size *= 2;
    }
    m_buffer->resize(size);
    if (m_buffer->data() == before)
        return;
    for (PieceWriter* writer = m_writers; writer; writer = writer->m_next)
        writer->m_data = m_buffer->data() + writer->m_piece->start;
}

} // namespace Dyx::Linker::Detail
