#pragma once
// How far a 7z archive's own header may declare beyond its bytes, checked before decoding.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Zelk::Archive {

// How far a 7z archive's own header may declare beyond its bytes.
struct SevenZipHeaderBounds
{
    // A block of packed streams inflates to at most this many times its packed size, or to
    // floorBytes whatever its packed size: no package we know of comes near (README).
    uint64_t maxInflationRatio = 1000;
    uint64_t floorBytes = uint64_t(16) << 20;
};

// Reads the header of the 7z archive in the bytes the way libarchive will (the start header,
// the header at its end, decoding it first when it is compressed with LZMA, LZMA2, deflate or
// stored) and says what it declares beyond the archive: a count (streams, folders, coders,
// files, properties) that its header has no room for, packed streams beyond the bytes, a
// block that inflates more than the bounds allow or whose LZMA dictionary passes twice its
// size and 64 MiB. libarchive allocates by these numbers before
// it reads what they describe. None when nothing is wrong, and for bytes that are no 7z
// archive at all or a header compressed by another method (libarchive judges those).
[[nodiscard]] std::optional<QString> checkSevenZipHeader(const void* data, std::size_t size,
                                                         const SevenZipHeaderBounds& bounds = {});

} // namespace Zelk::Archive
