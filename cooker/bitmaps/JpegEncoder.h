#pragma once
// Compresses 8-bit pixel rows into a length-prefixed JPEG stream.

#include <cstdint>
#include <vector>

namespace Zelk::Cooker::Detail {

// Compresses 8-bit rows to a JPEG stream behind a little-endian u32 of its length.
struct JpegEncodeSettings
{
    uint32_t grayscale = 0; // 0: three-channel RGB rows; otherwise one channel
    uint16_t width = 0;
    uint16_t height = 0;
    uint64_t stride = 0; // bytes between the starts of two rows
    uint8_t quality = 75;

    // On success out holds the length L and then exactly L bytes. The library's errors are
    // return values: false leaves out empty.
    bool encode(std::vector<char>& out, const unsigned char* firstRow) const;
};

} // namespace Zelk::Cooker::Detail
