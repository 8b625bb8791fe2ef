#pragma once
// The PNG row writer's chunk writing: the image data's zlib stream as IDAT chunks, and any chunk.

#include <QIODevice>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zelk::Image::Codec::RowWriting {

// Named, not file-local: the row writer's files share these parts; nothing else uses them.

// One chunk, its length, type, bytes and CRC, written to the device; false when it refused any.
bool writeChunk(QIODevice* device, const char type[4], const uint8_t* bytes, std::size_t size);

// The image data's zlib stream written as IDAT chunks of libpng's compression buffer size
// (`chunkBytes`) as it comes, the first with the zlib header's window lowered as libpng lowers
// it for image data of `dataSize` bytes (small images).
class IdatChunks
{
public:
    IdatChunks(QIODevice* device, std::size_t chunkBytes, std::size_t dataSize);
    // The stream's next bytes; false when the device refused a chunk.
    [[nodiscard]] bool append(const uint8_t* bytes, std::size_t size);
    // The bytes not yet written, in a last chunk: after the stream's end.
    [[nodiscard]] bool flush();

private:
    QIODevice* device_;
    std::size_t chunkBytes_;
    std::size_t dataSize_;
    std::vector<uint8_t> chunk_;
    bool firstChunk_ = true;
};

} // namespace Zelk::Image::Codec::RowWriting
