/*
 * Converts stored bitmap pixels to an engine format, or passes JPEG data on behind length words,
 * when a piece is filled. The fillers keep pointers to their source instead of copies, so the
 * source bytes must outlive them. A filler's size follows from its constructor arguments, and fill
 * has to produce exactly that many bytes. Conversion takes byte-level shortcuts for some format
 * pairs and sends the rest through a float RGBA pixel, which one helper reads and another writes.
 * Equality and hash use the same members, so equal fillers hash alike.
 */
#include "linker/records/BitmapFillers.h"

#include "image/surfaces/HalfFloat.h"
#include "linker/output/PieceWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Dyx::Linker::Detail {

namespace {

// Hashes the address itself, low byte first, and never the bytes behind it: equal pixels stored at
// two addresses count as different.
uint64_t bitmapPointerFnv(const void* pointer)
{
    const uint64_t address = reinterpret_cast<uint64_t>(pointer);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(address >> (8 * i));
    return fnv1a(bytes, 8);
}

uint64_t bitmapWordFnv(uint32_t word)
{
    const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    return fnv1a(bytes, 4);
}

struct BitmapRgba
{
    float r, g, b, a;
};

// Builds the value low byte first from single bytes, so p needs no alignment.
uint16_t bitmapLoad16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

float bitmapLoadFloat(const uint8_t* p)
{
    // The copy avoids reading a float through a pointer that may not be 4-byte aligned.
    float value;
    std::memcpy(&value, p, 4);
    return value;
}

// Channels of one source pixel as floats; gray spreads over R, G and B, missing alpha is 1.
BitmapRgba bitmapReadPixel(const uint8_t* p, uint32_t format)
{
    // The low two bits of a code tell gray (1), RGB (2) and RGBA (3).
    const uint32_t channels = (format & 3) == 1 ? 1 : (format & 3) == 2 ? 3 : 4;
    float v[4] = {0, 0, 0, 1.0f};
    for (uint32_t c = 0; c < channels; ++c) {
        // The default case serves the binary32 codes 33, 34 and 35. convert sends codes without a
        // pixel size elsewhere, so they do not reach it.
        switch (format) {
        case 1:
        case 2:
        case 3:
            v[c] = float(p[c]) / 255.0f;
            break;
        case 5:
        case 6:
        case 7:
            v[c] = float(bitmapLoad16(p + 2 * c)) / 65535.0f;
            break;
        case 17:
        case 18:
        case 19:
            v[c] = Zelk::Surfaces::halfToFloat(bitmapLoad16(p + 2 * c));
            break;
        default:
            v[c] = bitmapLoadFloat(p + 4 * c);
            break;
        }
    }
    // Runs after the loop, which has filled only v[0] for gray; v[3] keeps its preset 1.
    if (channels == 1)
        v[1] = v[2] = v[0];
    return {v[0], v[1], v[2], v[3]};
}

float bitmapClamp(float x)
{
    return x < 0.0f ? 0.0f : std::min(x, 1.0f);
}

// The type of value decides how many bytes are written and how far out moves, so the casts at the
// calls are part of the format: a float passed without one would take four bytes.
template <typename T>
void bitmapStore(uint8_t*& out, T value)
{
    std::memcpy(out, &value, sizeof(T));
    out += sizeof(T);
}

void bitmapWritePixel(uint8_t*& out, uint32_t format, const BitmapRgba& px)
{
    // The plain mean of the three channels, without luminance weights: (1, 0.5, 0) gives 0.5. A
    // different order of the additions could change the last bit of the result.
    const float gray = ((px.g + px.r) + px.b) / 3.0f;
    const auto alpha = [&](float scale) { return px.a < 0.0f ? 0.0f : std::min(px.a, 1.0f) * scale; };
    switch (format) {
    case 1:
        // The cast truncates instead of rounding: gray 0.5 becomes 127.5 and is stored as 127.
        bitmapStore(out, uint8_t(bitmapClamp(gray) * 255.0f));
        break;
    case 5:
        bitmapStore(out, uint16_t(bitmapClamp(gray) * 65535.0f));
        break;
    case 17:
        // The binary16 and binary32 forms are not clamped, so values below 0 or above 1 survive;
        // only the integer forms limit the range.
        bitmapStore(out, Zelk::Maths::floatToHalf(gray));
        break;
    case 33:
        bitmapStore(out, gray);
        break;
    case 3:
        bitmapStore(out, uint8_t(bitmapClamp(px.r) * 255.0f));
        bitmapStore(out, uint8_t(bitmapClamp(px.g) * 255.0f));
        bitmapStore(out, uint8_t(bitmapClamp(px.b) * 255.0f));
        bitmapStore(out, uint8_t(alpha(255.0f)));
        break;
    case 7:
        bitmapStore(out, uint16_t(bitmapClamp(px.r) * 65535.0f));
        bitmapStore(out, uint16_t(bitmapClamp(px.g) * 65535.0f));
        bitmapStore(out, uint16_t(bitmapClamp(px.b) * 65535.0f));
        bitmapStore(out, uint16_t(alpha(65535.0f)));
        break;
    case 19:
        for (float c : {px.r, px.g, px.b, px.a})
            bitmapStore(out, Zelk::Maths::floatToHalf(c));
        break;
    default:
        for (float c : {px.r, px.g, px.b, px.a})
            bitmapStore(out, c);
        break;
    }
}

} // namespace

uint32_t BitmapFormat::bytesPerPixel(uint32_t format)
{
    switch (format) {
    case 1:
        return 1;
    case 2:
        return 3;
    case 3:
    case 33:
        return 4;
    case 5:
    case 17:
        return 2;
    case 6:
    case 18:
        return 6;
    case 7:
    case 19:
        return 8;
    case 34:
        return 12;
    case 35:
        return 16;
    default:
        return 0;
    }
}

bool BitmapFormat::isDestination(uint32_t format)
{
    switch (format) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 17:
    case 19:
    case 33:
    case 35:
        return true;
    default:
        return false;
    }
}

// A destination that is not gray or RGBA gets size 0, which makes convert return before it touches
// the source. Otherwise the size is exact: 256 pixels to code 7 take 256 * 8 = 2048 bytes.
DecodeBitmapConvert::DecodeBitmapConvert(const uint8_t* source, uint32_t sourceFormat, uint32_t destinationFormat,
                                         uint64_t pixelCount)
    : m_source(source)
    , m_sourceFormat(sourceFormat)
    , m_destinationFormat(destinationFormat)
    , m_pixelCount(pixelCount)
    , m_size(BitmapFormat::isDestination(destinationFormat) ? pixelCount * BitmapFormat::bytesPerPixel(destinationFormat)
                                                            : 0)
{
}

// The source format and pixel count are not compared, so one source pointer must always come with
// the same format and count.
bool DecodeBitmapConvert::equals(const PieceFillBase& other) const
{
    const auto* convert = dynamic_cast<const DecodeBitmapConvert*>(&other);
    return convert && convert->m_source == m_source && convert->m_destinationFormat == m_destinationFormat;
}

uint64_t DecodeBitmapConvert::hash() const
{
    return hashCombine(hashCombine(0, bitmapPointerFnv(m_source)), bitmapWordFnv(m_destinationFormat));
}

void DecodeBitmapConvert::fill(PieceWriter& writer) const
{
    // The space is reserved first, because convert writes through a raw pointer and does no bounds
    // checks of its own.
    writer.reserve(m_size);
    convert(writer.skip(m_size));
}

void DecodeBitmapConvert::convert(uint8_t* out) const
{
    if (m_size == 0)
        return;
    const uint8_t* in = m_source;
    const uint32_t from = m_sourceFormat;
    const uint32_t to = m_destinationFormat;
    const uint32_t step = BitmapFormat::bytesPerPixel(from);
    // 8-bit RGB to RGBA, the form of every opaque colour bitmap, and 8-bit gray to the CPU
    // engine's 16-bit gray: tight loops rather than the format tests below for each pixel.
    if (from == 2 && to == 3) {
        for (uint64_t i = 0; i < m_pixelCount; ++i, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
        return;
    }
    if (from == 1 && to == 5) {
        // Multiplying by 257 repeats the byte in both halves, so the full range maps exactly: 255
        // becomes 65535 and 128 becomes 0x8080.
        for (uint64_t i = 0; i < m_pixelCount; ++i)
            bitmapStore(out, uint16_t(in[i] * 257));
        return;
    }
    // These pairs copy or scale samples directly; the float path at the end is the fallback for
    // the others. Every branch moves out by one destination pixel, while the loop header moves in
    // by one source pixel.
    for (uint64_t i = 0; i < m_pixelCount; ++i, in += step) {
        if (from == 1 && to == 3) {
            const uint8_t px[4] = {in[0], in[0], in[0], 255};
            std::memcpy(out, px, 4);
            out += 4;
        } else if ((from == 6 && to == 7) || (from == 18 && to == 19)) {
            std::memcpy(out, in, 6);
            out += 6;
            // Opaque alpha in the destination's own encoding: 0xFFFF is full scale for 16-bit
            // integers, and 0x3C00 is 1.0 in binary16.
            bitmapStore(out, uint16_t(from == 6 ? 0xFFFF : 0x3C00));
        } else if (from == 34 && to == 35) {
            std::memcpy(out, in, 12);
            out += 12;
            bitmapStore(out, 1.0f);
        } else if (from == 7 && to == 35) {
            // The factor is 2^-16 * (1 + 2^-16), so 65535 times it rounds to exactly 1.0f.
            const float scale = std::bit_cast<float>(0x37800080u);
            for (int c = 0; c < 4; ++c)
                bitmapStore(out, float(bitmapLoad16(in + 2 * c)) * scale);
        } else if (step == 0) {
            // Not a pixel format: zeros, and the source does not advance.
            bitmapWritePixel(out, to, BitmapRgba{0, 0, 0, 0});
        } else {
            bitmapWritePixel(out, to, bitmapReadPixel(in, from));
        }
    }
}

DecodeBitmapJpeg::DecodeBitmapJpeg(const uint8_t* data, uint64_t dataSize, const uint8_t* extraData, uint64_t extraSize)
    : m_data(data)
    , m_dataSize(dataSize)
    , m_extraData(extraData)
    , m_extraSize(extraSize)
{
}

uint64_t DecodeBitmapJpeg::size() const
{
    // Must match what fill writes. A stream of 100 bytes alone takes 104; with a second block of
    // 20 bytes it takes 8 + 100 + 20 = 128.
    return m_extraSize == 0 ? 4 + m_dataSize : 8 + m_dataSize + m_extraSize;
}

bool DecodeBitmapJpeg::equals(const PieceFillBase& other) const
{
    const auto* jpeg = dynamic_cast<const DecodeBitmapJpeg*>(&other);
    return jpeg && jpeg->m_data == m_data && jpeg->m_extraData == m_extraData;
}

uint64_t DecodeBitmapJpeg::hash() const
{
    return hashCombine(hashCombine(0, bitmapPointerFnv(m_data)), bitmapPointerFnv(m_extraData));
}

void DecodeBitmapJpeg::fill(PieceWriter& writer) const
{
    writer.reserve(size());
    writer.put32(uint32_t(m_dataSize));
    // The second length is left out when there is no second block. When present it comes before
    // both blocks, so the two lengths stand together at the front.
    if (m_extraSize != 0)
        writer.put32(uint32_t(m_extraSize));
    writer.putBytes(m_data, m_dataSize);
    if (m_extraSize != 0)
        writer.putBytes(m_extraData, m_extraSize);
}

// Searches byte by byte for the marker FF C0 and does not follow segment lengths. Behind the
// marker come two length bytes, the sample precision, then height and width, high byte first: 08
// 02 00 03 00 gives 512 * 768 = 393216.
uint64_t jpegPixelCount(const uint8_t* stream, uint64_t size)
{
    // Without this test size - 10 would wrap around for a short stream and the loop would read
    // past its end.
    if (size < 10)
        return 0;
    uint64_t at = 0;
    // The furthest byte read is at + 8, which this bound keeps inside the stream.
    while (at < size - 10) {
        if (stream[at] != 0xFF) {
            at += 1;
        } else if (stream[at + 1] != 0xC0 || stream[at + 2] == 0xFF) {
            at += 2;
        } else if (stream[at + 4] == 8) {
            const uint64_t height = uint64_t(stream[at + 5]) << 8 | stream[at + 6];
            const uint64_t width = uint64_t(stream[at + 7]) << 8 | stream[at + 8];
            return height * width;
        } else {
            // A header of another precision is stepped over and the search goes on.
            at += 5;
        }
    }
    return 0;
}

} // namespace Dyx::Linker::Detail
