#include "cooker/writers/BinaryStream.h"

#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

const char Zeros[4] = {0, 0, 0, 0};

} // namespace

void TypedWriter::putRaw(const void* data, size_t length)
{
    put(static_cast<const char*>(data), length);
    m_position += uint32_t(length);
}

void TypedWriter::align(uint32_t alignment)
{
    const uint32_t gap = (alignment - m_position % alignment) % alignment;
    if (gap)
        putRaw(Zeros, gap);
}

void TypedWriter::writeUInt8(uint8_t value)
{
    putRaw(&value, 1);
}

void TypedWriter::writeUInt16(uint16_t value)
{
    align(2);
    const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    putRaw(bytes, 2);
}

void TypedWriter::writeUInt32(uint32_t value)
{
    align(4);
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    putRaw(bytes, 4);
}

void TypedWriter::writeFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    writeUInt32(bits);
}

void TypedWriter::writeBytes(const void* data, size_t length)
{
    if (length)
        putRaw(data, length);
}

void TypedWriter::writeFixup(uint32_t slot)
{
    align(4);
    recordFixup(m_position, slot);
    putRaw(Zeros, 4);
}

void BinaryStream::put(const char* data, size_t length)
{
    m_buffer.append(data, length);
}

void BinaryStream::recordFixup(uint32_t position, uint32_t slot)
{
    m_fixups.push_back({position, slot});
}

void BinaryStream::append(const BinaryStream& sub)
{
    const size_t length = sub.m_buffer.size();
    if (length == 0)
        return;
    if (length == 2)
        align(2);
    else if (length > 3)
        align(4);
    const uint32_t start = m_position;
    writeBytes(sub.m_buffer.data(), length);
    for (const Fixup& fixup : sub.m_fixups)
        m_fixups.push_back({fixup.position + start, fixup.slot});
}

} // namespace Zelk::Cooker::Detail
