#pragma once
// Builds the data area of a compiled assembly from blocks and streams, resolving references.

#include "cooker/writers/BinaryStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::Cooker::Detail {

// Builds the data area of a compiled assembly in the caller's string: blocks are written in
// place as they are allocated, streams are placed after them by `finish`, which then resolves
// every reference to (offset of the target - base).
class DataBlockBuilder
{
public:
    struct Block
    {
        uint32_t slot = 0;
        DataBlockBuilder* builder = nullptr;
        uint64_t length = 0;

        char* data() const;
    };

    // `data` must outlive the builder; it is not cleared.
    explicit DataBlockBuilder(std::string& data);
    DataBlockBuilder(const DataBlockBuilder&) = delete;
    DataBlockBuilder& operator=(const DataBlockBuilder&) = delete;

    // Zero-filled, then padded with zeros to a multiple of 4.
    Block allocateBlock(uint64_t length);
    // A block holding a copy of `bytes` (no zero pass first), padded like the others.
    Block appendBlock(const char* bytes, uint64_t length);
    // Owned by the builder; placed by `finish` in creation order.
    BinaryStream* newStream();
    char* blockAddress(uint32_t slot) const;
    uint32_t offsetOf(uint32_t slot) const { return m_offsets.at(slot); }
    // `position` is absolute in the buffer.
    void addFixup(uint32_t position, uint32_t slot) { m_fixups.push_back({position, slot}); }
    void finish(uint32_t base);

    const std::string& data() const { return *m_data; }

private:
    std::vector<Fixup> m_fixups;
    std::string* m_data;
    std::vector<uint32_t> m_offsets;
    std::vector<std::unique_ptr<BinaryStream>> m_streams;
};

// Writes in place into one allocated block. No block may be allocated while one is open:
// the buffer may move. Bytes beyond the block's length are dropped and mark the writer.
class BlockWriter : public TypedWriter
{
public:
    explicit BlockWriter(const DataBlockBuilder::Block& block);

    bool overflowed() const { return m_overflowed; }

protected:
    void put(const char* data, size_t length) override;
    void recordFixup(uint32_t position, uint32_t slot) override;

private:
    DataBlockBuilder::Block m_block;
    bool m_overflowed = false;
};

} // namespace Zelk::Cooker::Detail
