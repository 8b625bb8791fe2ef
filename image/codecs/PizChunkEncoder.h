#pragma once
// One block of an EXR file's float rows as OpenEXR's PIZ compression stores it.

#include "image/codecs/PizHuffman.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Zelk::Image::Codec {

// Codes up to 32 rows of float channels to a chunk's data as OpenEXR's scan-line files hold it:
// each channel's rows as 16-bit halves of its floats (two interleaved components), the bitmap
// of the values used, the table that renumbers them densely, the wavelet over each component
// and the Huffman coding; or the rows as they are, little-endian, where the coded form is not
// smaller. The scratch is the encoder's own: one encoder a thread.
class PizChunkEncoder
{
public:
    // Rows of `width` texels of `channels.size()` floats each; channels[k] is the texel's
    // float that is the file's k-th channel.
    PizChunkEncoder(uint32_t width, std::vector<uint32_t> channels);

    static constexpr uint32_t rowsPerChunk = 32;

    // The chunk of `count` rows (rows[i] the i-th); valid until the next call.
    struct Chunk
    {
        const uint8_t* data;
        std::size_t size;
    };
    Chunk encode(const float* const* rows, uint32_t count);

private:
    void gather(const float* const* rows, uint32_t count);
    std::size_t renumber(std::size_t values, uint8_t* out, uint16_t& largest);
    Chunk raw(const float* const* rows, uint32_t count);

    uint32_t m_width;
    std::vector<uint32_t> m_channels;
    std::vector<uint16_t> m_values; // channel by channel, row by row
    std::vector<uint8_t> m_bitmap;
    // Left uninitialised, so that only the pages used count: the renumbering is read for the
    // values present alone, the output as far as the largest chunk went.
    std::unique_ptr<uint16_t[]> m_renumbering; // by value, current for the values present
    PizHuffmanEncoder m_huffman;
    std::unique_ptr<uint8_t[]> m_out;
};

} // namespace Zelk::Image::Codec
