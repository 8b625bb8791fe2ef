#include "image/png/GrowingBuffer.h"

#include "core/memory/HugePages.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace Zelk::Image::Codec::RowWriting {

uint8_t* grownBuffer(GrowingBuffer& buffer, std::size_t bytes, std::size_t kept)
{
    if (buffer.size < bytes) {
        if (kept == 0)
            buffer = GrowingBuffer(buffer.smallPages);
        const bool huge = !buffer.smallPages && bytes >= Core::hugePageBytes;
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

namespace {

struct KeptRooms
{
    std::mutex mutex;
    std::unique_ptr<BandRooms> last; // given back last; giving back allocates nothing
};

// Never destroyed: a pool thread may give rooms back while the program's statics end.
KeptRooms& keptRooms()
{
    static KeptRooms* kept = new KeptRooms;
    return *kept;
}

} // namespace

HeldBandRooms::HeldBandRooms()
{
    KeptRooms& kept = keptRooms();
    {
        std::lock_guard lock(kept.mutex);
        if (kept.last) {
            rooms_ = std::move(kept.last);
            kept.last = std::move(rooms_->next);
        }
    }
    if (!rooms_)
        rooms_ = std::make_unique<BandRooms>();
}

HeldBandRooms::~HeldBandRooms()
{
    KeptRooms& kept = keptRooms();
    std::lock_guard lock(kept.mutex);
    rooms_->next = std::move(kept.last);
    kept.last = std::move(rooms_);
}

} // namespace Zelk::Image::Codec::RowWriting
