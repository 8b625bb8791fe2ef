#pragma once
// Reads the image files of an assembly's bitmap nodes at once on the thread pool, ahead of decoding.

#include "image/codecs/SurfaceCodecOptions.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Zelk::Surfaces {
class Surface;
}

namespace Zelk::Cooker::Detail {

// An image file read by the codecs, before any of a bitmap node's own processing.
struct ReadImage
{
    std::shared_ptr<Surfaces::Surface> surface;
    Image::Codec::SurfaceCodecOptions options;
};

// Reads the image files of an assembly's bitmap nodes at once on the program's thread pool
// (Core::PoolTasks, one read per CPU the process may use at a time), ahead of
// the records that decode them one after the other: each read is taken once, by the hash of
// the file's bytes, and a file not read ahead is read where it is asked for.
class BitmapReadAhead
{
public:
    struct Source
    {
        const char* data = nullptr; // borrowed for the call
        int64_t size = 0;
        QByteArray formatHint;
    };

    void read(const std::vector<Source>& sources);
    std::optional<ReadImage> take(const uint64_t hash[2], int64_t size);
    void clear();

private:
    struct Entry
    {
        uint64_t hash[2] = {0, 0};
        int64_t size = 0;
        std::optional<ReadImage> image;
    };
    std::vector<Entry> entries;
};

// The codecs' read of one file's bytes; nothing when no codec reads them.
std::optional<ReadImage> readImage(const char* data, int64_t size, const QByteArray& formatHint);

} // namespace Zelk::Cooker::Detail
