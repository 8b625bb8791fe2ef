/*
 * The typed readers all go through bytes(), which has span() check the range against the data
 * block before the offset moves. A range that does not fit ends in fail(), which throws a
 * LinkFailure carrying the node and its kind. The cursor stores only a pointer to the block's
 * descriptor, so the block must outlive the cursor and the pointers it hands out.
 */
#include "linker/records/ParamCursor.h"

#include "linker/core/LinkFailure.h"
#include "package/io/assembly/AssemblyReader.h"

#include <cstring>

namespace Dyx::Linker::Detail {

ParamCursor::ParamCursor(const Dyx::Vuv::UnpackedData& data, uint64_t offset, uint32_t node, uint32_t kind)
    : m_data(&data)
    , m_offset(offset)
    , m_node(node)
    , m_kind(kind)
{
}

const uint8_t* ParamCursor::span(uint64_t offset, uint64_t n) const
{
    if (!m_data->contains(offset, n))
        fail(std::to_string(n) + " bytes at offset " + std::to_string(offset) + " leave the data block of " +
             std::to_string(m_data->size) + " bytes");
    return m_data->data + offset;
}

const uint8_t* ParamCursor::bytes(uint64_t n)
{
    // Checked before the move, so a failed read leaves the offset where it was.
    const uint8_t* at = span(m_offset, n);
    m_offset += n;
    return at;
}

uint32_t ParamCursor::u32()
{
    uint32_t value;
    // Copied with memcpy because the offset need not be a multiple of four.
    std::memcpy(&value, bytes(4), 4);
    return value;
}

uint16_t ParamCursor::u16()
{
    uint16_t value;
    std::memcpy(&value, bytes(2), 2);
    return value;
}

uint8_t ParamCursor::u8()
{
    return *bytes(1);
}

float ParamCursor::f32()
{
    float value;
    std::memcpy(&value, bytes(4), 4);
    return value;
}

ParamCursor ParamCursor::at(uint32_t offset) const
{
    span(offset, 0);
    return ParamCursor(*m_data, offset, m_node, m_kind);
}

const uint8_t* ParamCursor::pointer() const
{
    return span(m_offset, 0);
}

uint64_t ParamCursor::remaining() const
{
    // The test keeps the unsigned subtraction from wrapping: size 100 and offset 120 give 0, not a
    // number near 2^64.
    return m_offset <= m_data->size ? m_data->size - m_offset : 0;
}

void ParamCursor::fail(const std::string& what) const
{
    throw LinkFailure(Dyx::Vuv::CorruptAssembly, "Corrupt assembly file: node " + std::to_string(m_node) +
                                                     " (kind " + std::to_string(m_kind) + "): " + what);
}

} // namespace Dyx::Linker::Detail
