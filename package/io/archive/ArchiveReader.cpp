/*
 * Copies names and entry bytes out of the wrapped 7z reader into storage the caller owns. The
 * constructor opens the archive but drops the result, so a caller learns of a failure through
 * isOpen.
 */
#include "package/io/archive/ArchiveReader.h"

#include <cstring>
#include <new>

namespace Dyx::Vuv {

namespace {
constexpr std::align_val_t BufferAlignment{64};
}

// The aligned delete has to match the aligned new in extract.
void ArchiveBuffer::Free::operator()(uint8_t* bytes) const
{
    ::operator delete[](bytes, BufferAlignment);
}

ArchiveReader::ArchiveReader(const void* data, uint64_t size, Zelk::Archive::SevenZipLimits limits)
    : m_reader(data, std::size_t(size), limits)
{
    open();
}

ArchiveReader::~ArchiveReader() = default;

bool ArchiveReader::open()
{
    return m_reader.open();
}

bool ArchiveReader::fileName(uint32_t index, std::vector<char16_t>& name) const
{
    if (index >= fileCount())
        return false;
    const QString& text = m_reader.fileNames().at(qsizetype(index));
    // The name gets no terminating null; the vector's size is its length.
    name.assign(reinterpret_cast<const char16_t*>(text.utf16()), reinterpret_cast<const char16_t*>(text.utf16()) + text.size());
    return true;
}

bool ArchiveReader::extract(uint32_t index, ArchiveBuffer& buffer)
{
    QByteArray bytes;
    if (!m_reader.extract(index, bytes))
        return false;
    const uint64_t size = uint64_t(bytes.size());
    if (size == 0)
        return true;
    // After a 100-byte entry, a 10-byte one sets the length to 10, so a 50-byte one then allocates
    // again.
    if (buffer.length < size) {
        ArchiveBuffer::Free free;
        std::unique_ptr<uint8_t[], ArchiveBuffer::Free> grown(
            static_cast<uint8_t*>(::operator new[](std::size_t(size), BufferAlignment)), free);
        if (buffer.pointer)
            std::memcpy(grown.get(), buffer.pointer.get(), std::size_t(buffer.length));
        buffer.pointer = std::move(grown);
    }
    buffer.length = size;
    std::memcpy(buffer.pointer.get(), bytes.constData(), std::size_t(size));
    return true;
}

} // namespace Dyx::Vuv
