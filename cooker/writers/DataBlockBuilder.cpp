#include "cooker/writers/DataBlockBuilder.h"

#include "core/memory/HugePages.h"

#include <algorithm>
#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

constexpr uint32_t Unplaced = 0xFFFFFFFF;

void padTo4(std::string& data)
{
    data.append((4 - data.size() % 4) % 4, '\0');
}

} // namespace

char* DataBlockBuilder::Block::data() const
{
    return builder->blockAddress(slot);
}

DataBlockBuilder::DataBlockBuilder(std::string& data)
    : m_data(&data)
{
}

DataBlockBuilder::Block DataBlockBuilder::allocateBlock(uint64_t length)
{
    Block block{uint32_t(m_offsets.size()), this, length};
    m_offsets.push_back(uint32_t(m_data->size()));
    m_data->append(length, '\0');
    padTo4(*m_data);
    return block;
}

DataBlockBuilder::Block DataBlockBuilder::appendBlock(const char* bytes, uint64_t length)
{
    Block block{uint32_t(m_offsets.size()), this, length};
    m_offsets.push_back(uint32_t(m_data->size()));
    // Room for two more blocks as large before a large block goes in: the string would
    // otherwise grow right after it, at the next large block or for the streams of finish,
    // copying every block once more and holding them twice meanwhile (a second bitmap of
    // an image's size filled the room exactly). Room never written costs no memory.
    const size_t needed = m_data->size() + size_t(length) + 3;
    if (needed + size_t(length) > m_data->capacity()) {
        m_data->reserve(2 * (needed + size_t(length)));
        // The room is first touched by the block's copy: huge pages make that cheap.
        Core::adviseHugePages(m_data->data() + m_data->size(), m_data->capacity() - m_data->size());
    }
    if (length)
        m_data->append(bytes, size_t(length));
    padTo4(*m_data);
    return block;
}

BinaryStream* DataBlockBuilder::newStream()
{
    m_streams.push_back(std::make_unique<BinaryStream>(uint32_t(m_offsets.size())));
    m_offsets.push_back(Unplaced);
    return m_streams.back().get();
}

char* DataBlockBuilder::blockAddress(uint32_t slot) const
{
    return m_data->data() + m_offsets.at(slot);
}

void DataBlockBuilder::finish(uint32_t base)
{
    size_t streamBytes = 0;
    for (const auto& stream : m_streams) {
        stream->align(4);
        streamBytes += stream->bytes().size();
    }
    m_data->reserve(m_data->size() + streamBytes);
    for (const auto& stream : m_streams) {
        if (stream->empty()) {
            m_offsets[stream->slot()] = base;
            continue;
        }
        const uint32_t offset = uint32_t(m_data->size());
        m_offsets[stream->slot()] = offset;
        m_data->append(stream->bytes());
        for (const Fixup& fixup : stream->fixups())
            m_fixups.push_back({fixup.position + offset, fixup.slot});
    }
    for (const Fixup& fixup : m_fixups) {
        const uint32_t value = m_offsets.at(fixup.slot) - base;
        const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        std::memcpy(m_data->data() + fixup.position, bytes, 4);
    }
}

BlockWriter::BlockWriter(const DataBlockBuilder::Block& block)
    : m_block(block)
{
}

void BlockWriter::put(const char* data, size_t length)
{
    const uint64_t room = m_position < m_block.length ? m_block.length - m_position : 0;
    if (length > room)
        m_overflowed = true;
    const size_t kept = size_t(std::min<uint64_t>(length, room));
    if (kept)
        std::memcpy(m_block.data() + m_position, data, kept);
}

void BlockWriter::recordFixup(uint32_t position, uint32_t slot)
{
    if (uint64_t(position) + 4 <= m_block.length)
        m_block.builder->addFixup(m_block.builder->offsetOf(m_block.slot) + position, slot);
}

} // namespace Zelk::Cooker::Detail
