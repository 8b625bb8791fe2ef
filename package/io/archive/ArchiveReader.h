#pragma once
// The linker's view of a 7z archive held in memory: entry count, UTF-16 names, bytes.

#include "package/io/archive/SevenZipMemoryReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Dyx::Vuv {

// The caller's output of an extraction: 64-byte aligned bytes; the length is also the capacity.
struct ArchiveBuffer
{
    struct Free
    {
        void operator()(uint8_t* bytes) const;
    };
    std::unique_ptr<uint8_t[], Free> pointer;
    uint64_t length = 0;
};

// The linker's view of a 7z archive held in memory: entry count, UTF-16 names, bytes.
class ArchiveReader
{
public:
    // Opens at once; the bytes must outlive the reader.
    ArchiveReader(const void* data, uint64_t size, Zelk::Archive::SevenZipLimits limits = {});
    ~ArchiveReader();

    bool open();
    bool isOpen() const { return m_reader.isOpen(); }
    void close() { m_reader.close(); }

    uint32_t fileCount() const { return m_reader.fileCount(); }
    bool fileName(uint32_t index, std::vector<char16_t>& name) const;
    // An empty entry leaves the buffer as it is; a longer one replaces its storage.
    bool extract(uint32_t index, ArchiveBuffer& buffer);

private:
    Zelk::Archive::SevenZipMemoryReader m_reader;
};

} // namespace Dyx::Vuv
