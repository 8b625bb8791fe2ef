#pragma once
// Typed little-endian writers and the growing streams of an assembly's data area.

#include "data/attribute/Vec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zelk::Cooker::Detail {

// A reference still to resolve: the uint32 at `position` receives the offset of `slot`.
struct Fixup
{
    uint32_t position = 0;
    uint32_t slot = 0;
};

// The typed little-endian writes shared by streams and block writers. Padded writes first
// add zero bytes until the position is a multiple of their alignment; bytes never align.
class TypedWriter
{
public:
    virtual ~TypedWriter() = default;

    uint32_t position() const { return m_position; }

    void writeUInt8(uint8_t value);
    void writeBool(bool value) { writeUInt8(value ? 1 : 0); }
    void writeUInt16(uint16_t value);
    void writeUInt32(uint32_t value);
    void writeInt32(int32_t value) { writeUInt32(uint32_t(value)); }
    void writeFloat(float value);
    template <class T, int N>
    void writeVec(const Zelk::Data::Vec<T, N>& value)
    {
        for (int i = 0; i < N; ++i)
            writeComponent(value[i]);
    }
    void writeBytes(const void* data, size_t length);
    // Writes a zero placeholder for a reference to `slot` and records it.
    void writeFixup(uint32_t slot);
    void align(uint32_t alignment);

protected:
    virtual void put(const char* data, size_t length) = 0;
    // `position` is relative to the start of this writer.
    virtual void recordFixup(uint32_t position, uint32_t slot) = 0;

    uint32_t m_position = 0;

private:
    void writeComponent(int32_t value) { writeInt32(value); }
    void writeComponent(float value) { writeFloat(value); }
    void putRaw(const void* data, size_t length);
};

// A growing byte buffer that becomes a block of its own when the data area is finished.
class BinaryStream : public TypedWriter
{
public:
    explicit BinaryStream(uint32_t slot = 0xFFFFFFFF)
        : m_slot(slot)
    {
    }

    uint32_t slot() const { return m_slot; }
    const std::string& bytes() const { return m_buffer; }
    const std::vector<Fixup>& fixups() const { return m_fixups; }
    bool empty() const { return m_buffer.empty(); }

    // Appends `sub` with its references: 2 bytes align to 2, more than 3 bytes to 4,
    // 1 or 3 bytes not at all; an empty stream adds nothing.
    void append(const BinaryStream& sub);

protected:
    void put(const char* data, size_t length) override;
    void recordFixup(uint32_t position, uint32_t slot) override;

private:
    std::string m_buffer;
    std::vector<Fixup> m_fixups;
    uint32_t m_slot;
};

} // namespace Zelk::Cooker::Detail
