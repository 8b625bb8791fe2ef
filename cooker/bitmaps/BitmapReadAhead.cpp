/*
 * Decodes image files on the thread pool before they are asked for, and hands each decoded image
 * out once. One pass hashes the sources and appends an entry for each new content, then pool tasks
 * fill those entries; a later lookup by hash and size moves the image out. These methods take no
 * lock on the shared entries, so lookups and clearing must not overlap a running read.
 */
#include "cooker/bitmaps/BitmapReadAhead.h"

#include "image/surfaces/Surface.h"
#include "image/codecs/ImageLimits.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "core/threads/PoolTasks.h"

#include <QBuffer>

#include <xxhash.h>

#include <algorithm>
#include <climits>
#include <new>

namespace Zelk::Cooker::Detail {

std::optional<ReadImage> readImage(const char* data, int64_t size, const QByteArray& formatHint)
{
    if (!data || size <= 0 || size > INT_MAX)
        return std::nullopt;
    // Wraps the caller's bytes without copying them, so they must stay valid until the read ends.
    QByteArray bytes = QByteArray::fromRawData(data, int(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const QSharedPointer<Image::Codec::SurfaceCodec> reader =
        Image::Codec::SurfaceCodecManager::instance()->createReader(&device, formatHint);
    ReadImage image;
    try {
        if (reader && !reader->read(image.surface, &image.options)) {
            // The decoder goes on without the bitmap; the refusal is its one line.
            Image::logImageRefusal(&device, reader->failure());
            return std::nullopt;
        }
        if (!reader || !image.surface || !image.surface->hasPixels())
            return std::nullopt;
    } catch (const std::bad_alloc&) {
        // Running out of memory counts as an unreadable image, so it does not escape into a pool
        // task.
        return std::nullopt;
    }
    return image;
}

void BitmapReadAhead::read(const std::vector<Source>& sources)
{
    // With 3 entries held and sources A, A, B, first is 3: order[0] fills entry 3 and order[1]
    // entry 4.
    const size_t first = entries.size();
    std::vector<const Source*> order; // the source of each new entry
    for (const Source& source : sources) {
        const XXH128_hash_t hash = XXH3_128bits(source.data, source.size > 0 ? size_t(source.size) : 0);
        const bool known = std::any_of(entries.begin(), entries.end(), [&](const Entry& entry) {
            return entry.size == source.size && entry.hash[0] == hash.low64 && entry.hash[1] == hash.high64;
        });
        if (known)
            continue;
        entries.push_back(Entry{{hash.low64, hash.high64}, source.size, std::nullopt});
        order.push_back(&source);
    }
    // The entries stop growing before the tasks start, so no reallocation moves them, and each
    // task writes only its own.
    const auto readEntry = [this, &order, first](unsigned i) {
        entries[first + i].image = readImage(order[i]->data, order[i]->size, order[i]->formatHint);
    };
    // At most one read per CPU at a time: the tasks queue on the program's pool.
    Core::PoolTasks reads(readEntry);
    reads.run(unsigned(order.size()));
}

std::optional<ReadImage> BitmapReadAhead::take(const uint64_t hash[2], int64_t size)
{
    for (Entry& entry : entries) {
        if (entry.size == size && entry.hash[0] == hash[0] && entry.hash[1] == hash[1] && entry.image) {
            std::optional<ReadImage> image = std::move(entry.image);
            // A moved-from optional still holds a value; without the reset a second take would
            // return an emptied image.
            entry.image.reset();
            return image;
        }
    }
    return std::nullopt;
}

void BitmapReadAhead::clear()
{
    entries.clear();
}

} // namespace Zelk::Cooker::Detail
