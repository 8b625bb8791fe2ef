#include "image/png/GrowingBuffer.h"

#include "core/memory/HugePages.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Zelk::Image::Codec::RowWriting {

uint8_t* grownBuffer(GrowingBuffer& buffer, std::size_t bytes, std::size_t kept)
{
    if (buffer.size < bytes) {
        if (kept == 0)
            buffer = GrowingBuffer(buffer.sparse);
        const bool huge = !buffer.sparse && bytes >= Core::hugePageBytes;
        const std::size_t alignment = huge ? Core::hugePageBytes : 64;
        const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
        std::unique_ptr<uint8_t, GrowingBuffer::Free> larger(
            static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded)));
        if (!larger)
            throw std::bad_alloc();
        if (huge) // the whole huge pages the bytes fill; the rest, touched or not, on small ones
            Core::adviseHugePages(larger.get(), bytes / Core::hugePageBytes * Core::hugePageBytes);
        if (kept > 0)
            std::memcpy(larger.get(), buffer.bytes.get(), std::min(kept, buffer.size));
        buffer.bytes = std::move(larger);
        buffer.size = rounded;
    }
    return buffer.bytes.get();
}

} // namespace Zelk::Image::Codec::RowWriting
