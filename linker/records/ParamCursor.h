#pragma once
// Bounded little-endian reads of a node's parameter data; leaving the block ends the link.

#include <cstdint>
#include <string>

namespace Dyx::Vuv {
struct UnpackedData;
}

namespace Dyx::Linker::Detail {

// Little-endian reads of a node's parameter data, each checked against the graph's data
// block. Assemblies also come from package archives, so a count or offset that leaves the
// block ends the link (LinkFailure, "Corrupt assembly file") instead of reading past it.
class ParamCursor
{
public:
    // node and kind name the node in the message of a failed read.
    ParamCursor(const Dyx::Vuv::UnpackedData& data, uint64_t offset, uint32_t node, uint32_t kind);

    uint32_t u32();
    uint16_t u16();
    uint8_t u8();
    float f32();
    // The next n bytes; the cursor moves past them.
    const uint8_t* bytes(uint64_t n);

    // A cursor at an offset of the data block (an offset read from the parameter data).
    ParamCursor at(uint32_t offset) const;
    // n bytes at an offset of the data block.
    const uint8_t* span(uint64_t offset, uint64_t n) const;

    uint64_t offset() const { return m_offset; }
    const uint8_t* pointer() const;
    // Bytes of the block from the cursor to its end.
    uint64_t remaining() const;
    const Dyx::Vuv::UnpackedData& data() const { return *m_data; }

    [[noreturn]] void fail(const std::string& what) const;

private:
    const Dyx::Vuv::UnpackedData* m_data;
    uint64_t m_offset;
    uint32_t m_node;
    uint32_t m_kind;
};

} // namespace Dyx::Linker::Detail
