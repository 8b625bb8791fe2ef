/*
 * Gathers compressed bytes into chunks of a fixed size and writes each to the device with its
 * length and CRC. append fills the held chunk and calls flush when it is full; the caller ends
 * with one flush for the remainder. Only the first chunk is altered, because the zlib header is
 * the stream's first two bytes.
 */
#include "image/png/PngIdatChunks.h"

#include "image/png/ZlibLibrary.h"

#include <algorithm>
#include <array>

namespace Zelk::Image::Codec::RowWriting {

namespace {

// The zlib header with the window size libpng writes for small images (RFC 1950's CINFO
// lowered to the smallest window holding the data, FCHECK recomputed).
void lowerWindowInHeader(uint8_t* header, std::size_t dataSize)
{
    unsigned cmf = header[0];
    if (dataSize > 16384 || (cmf & 0x0F) != 8 || (cmf & 0xF0) > 0x70)
        return;
    unsigned info = cmf >> 4;
    // Half the window, which is 2^(info + 8) bytes. For 1000 bytes under a cmf of 0x78, info falls
    // from 7 to 2, a window of 1024, and cmf becomes 0x28.
    unsigned half = 1u << (info + 7);
    if (dataSize > half)
        return;
    do {
        half >>= 1;
        --info;
    } while (info > 0 && dataSize <= half);
    cmf = (cmf & 0x0F) | (info << 4);
    header[0] = uint8_t(cmf);
    unsigned flags = header[1] & 0xE0u;
    // Both header bytes, read as one big-endian number, must divide by 31: 0x2880 leaves 14, so 17
    // is added and flags end as 0x91.
    flags += 0x1F - ((cmf << 8) + flags) % 0x1F;
    header[1] = uint8_t(flags);
}

} // namespace

bool writeChunk(QIODevice* device, const char type[4], const uint8_t* bytes, std::size_t size)
{
    const auto bigEndian = [](uint32_t v) {
        return std::array<char, 4>{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    uLong crc = zlib().crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // zlib's crc32 restarts at its initial value when given a null buffer, which would lose the
    // type's CRC for an empty chunk.
    if (size > 0)
        crc = zlib().crc32(crc, bytes, uInt(size));
    const auto length = bigEndian(uint32_t(size)), check = bigEndian(uint32_t(crc));
    return device->write(length.data(), 4) == 4 && device->write(type, 4) == 4 &&
           (size == 0 || device->write(reinterpret_cast<const char*>(bytes), qint64(size)) == qint64(size)) &&
           device->write(check.data(), 4) == 4;
}

IdatChunks::IdatChunks(QIODevice* device, std::size_t chunkBytes, std::size_t dataSize)
    : device_(device), chunkBytes_(chunkBytes), dataSize_(dataSize)
{
    chunk_.reserve(chunkBytes);
}

bool IdatChunks::flush()
{
    if (firstChunk_ && !chunk_.empty())
        lowerWindowInHeader(chunk_.data(), dataSize_);
    firstChunk_ = false;
    // With nothing held no chunk is written, so a stream that ends exactly on a chunk boundary
    // gets no empty IDAT.
    const bool ok = chunk_.empty() || writeChunk(device_, "IDAT", chunk_.data(), chunk_.size());
    chunk_.clear();
    return ok;
}

bool IdatChunks::append(const uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        // The room left, so chunk_ stays within its reserve; chunkBytes_ must be above zero for
        // the loop to advance. With 8192 per chunk and 5000 held, 6000 new bytes go in as 3192, a
        // flush, then 2808 held.
        const std::size_t part = std::min(size, chunkBytes_ - chunk_.size());
        chunk_.insert(chunk_.end(), bytes, bytes + part);
        bytes += part, size -= part;
        if (chunk_.size() == chunkBytes_ && !flush())
            return false;
    }
    return true;
}

} // namespace Zelk::Image::Codec::RowWriting
