#include "image/codecs/PizChunkEncoder.h"

#include "image/codecs/PizWavelet.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Zelk::Image::Codec {

namespace {

constexpr std::size_t pizBitmapBytes = (1u << 16) / 8;

uint32_t floatBits(const float* at)
{
    uint32_t bits;
    std::memcpy(&bits, at, sizeof bits);
    return bits;
}

} // namespace

PizChunkEncoder::PizChunkEncoder(uint32_t width, std::vector<uint32_t> channels)
    : m_width(width),
      m_channels(std::move(channels)),
      m_values(std::size_t(width) * rowsPerChunk * m_channels.size() * 2),
      m_bitmap(4 * pizBitmapBytes),
      m_renumbering(std::make_unique_for_overwrite<uint16_t[]>(1u << 16)),
      // The bitmap's bounds, the bitmap, the coded length, the coding; the rows themselves fit.
      m_out(
          std::make_unique_for_overwrite<uint8_t[]>(4 + pizBitmapBytes + 4 + PizHuffmanEncoder::bound(m_values.size())))
{
}

PizChunkEncoder::Chunk PizChunkEncoder::encode(const float* const* rows, uint32_t count)
{
    gather(rows, count);
    const std::size_t plane = std::size_t(m_width) * count * 2;
    const std::size_t valueCount = plane * m_channels.size();
    uint8_t* out = m_out.get();
    uint16_t largest = 0;
    std::size_t at = renumber(valueCount, out, largest);
    for (std::size_t k = 0; k < m_channels.size(); ++k)
        for (int component = 0; component < 2; ++component)
            encodePizWavelet(m_values.data() + k * plane + component, int(m_width), 2, int(count), int(m_width) * 2,
                             largest);
    const std::size_t coded = m_huffman.encode(m_values.data(), valueCount, out + at + 4);
    qToLittleEndian(uint32_t(coded), out + at);
    at += 4 + coded;
    if (at >= valueCount * 2)
        return raw(rows, count);
    return {out, at};
}

// Each channel's rows in turn, a float as its low then its high 16 bits.
void PizChunkEncoder::gather(const float* const* rows, uint32_t count)
{
    const std::size_t stride = m_channels.size();
    uint16_t* to = m_values.data();
    for (const uint32_t channel : m_channels)
        for (uint32_t y = 0; y < count; ++y) {
            const float* from = rows[y] + channel;
            for (uint32_t x = 0; x < m_width; ++x, to += 2) {
                const uint32_t bits = floatBits(from + x * stride);
                to[0] = uint16_t(bits);
                to[1] = uint16_t(bits >> 16);
            }
        }
}

// Writes the bitmap of the values present (zero left out: it is always taken as present)
// between its first and last non-zero bytes, after those bounds, and renumbers the values by
// their rank among those present, zero first, the largest number given in `largest`; returns
// the bytes written.
std::size_t PizChunkEncoder::renumber(std::size_t values, uint8_t* out, uint16_t& largest)
{
    uint16_t* data = m_values.data();
    // Four bitmaps, a value in turn to each, joined after: a value repeated two apart (a
    // float's high half) marks the same byte, and each mark would wait for the one before.
    uint8_t* bitmap = m_bitmap.data();
    std::fill(m_bitmap.begin(), m_bitmap.end(), 0);
    std::size_t i = 0;
    for (; i + 4 <= values; i += 4)
        for (std::size_t k = 0; k < 4; ++k)
            bitmap[k * pizBitmapBytes + (data[i + k] >> 3)] |= uint8_t(1u << (data[i + k] & 7));
    for (; i < values; ++i)
        bitmap[data[i] >> 3] |= uint8_t(1u << (data[i] & 7));
    for (std::size_t b = 0; b < pizBitmapBytes; ++b)
        bitmap[b] |= bitmap[pizBitmapBytes + b] | bitmap[2 * pizBitmapBytes + b] | bitmap[3 * pizBitmapBytes + b];
    bitmap[0] &= uint8_t(~1u);
    std::size_t first = pizBitmapBytes - 1;
    std::size_t last = 0;
    for (std::size_t b = 0; b < pizBitmapBytes; ++b)
        if (bitmap[b] != 0) {
            first = std::min(first, b);
            last = b;
        }
    qToLittleEndian(uint16_t(first), out);
    qToLittleEndian(uint16_t(last), out + 2);
    uint32_t next = 1;
    std::size_t written = 4;
    if (first <= last) {
        written += last - first + 1;
        std::memcpy(out + 4, bitmap + first, last - first + 1);
        for (std::size_t b = first; b <= last; ++b)
            for (unsigned bits = bitmap[b]; bits != 0; bits &= bits - 1)
                m_renumbering[b * 8 + unsigned(__builtin_ctz(bits))] = uint16_t(next++);
    }
    m_renumbering[0] = 0;
    const uint16_t* renumbering = m_renumbering.get();
    for (std::size_t i = 0; i < values; ++i)
        data[i] = renumbering[data[i]];
    largest = uint16_t(next - 1);
    return written;
}

// The rows as the file holds them uncompressed: each row's channels in turn, little-endian.
PizChunkEncoder::Chunk PizChunkEncoder::raw(const float* const* rows, uint32_t count)
{
    const std::size_t stride = m_channels.size();
    uint8_t* to = m_out.get();
    for (uint32_t y = 0; y < count; ++y)
        for (const uint32_t channel : m_channels) {
            const float* from = rows[y] + channel;
            for (uint32_t x = 0; x < m_width; ++x, to += 4)
                qToLittleEndian(floatBits(from + x * stride), to);
        }
    return {m_out.get(), std::size_t(to - m_out.get())};
}

} // namespace Zelk::Image::Codec
