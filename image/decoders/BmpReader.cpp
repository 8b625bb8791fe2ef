#include "image/decoders/BmpReader.h"

#include "image/decoders/ImageFileCheck.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace Zelk::Image::Checks {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;

struct BmpHeader
{
    uint32_t dataOffset, infoSize, width, height, bits, compression, colours;
    bool topDown;
    uint32_t masks[4]; // red, green, blue, alpha
};

// One channel of a masked pixel, scaled to 0..255; `fallback` when the mask is empty.
uint32_t maskedChannel(uint32_t pixel, uint32_t mask, uint32_t fallback)
{
    if (mask == 0)
        return fallback;
    const unsigned shift = unsigned(std::countr_zero(mask));
    const uint64_t top = (uint64_t(1) << std::popcount(mask >> shift)) - 1;
    return uint32_t(((pixel & mask) >> shift) * 255 / top);
}

BmpHeader parseBmpHeader(const HeadReader& r)
{
    BmpHeader h{};
    h.dataOffset = r.le32(10);
    h.infoSize = r.le32(14);
    const int32_t height = int32_t(r.le32(22));
    h.width = r.le32(18);
    h.topDown = height < 0;
    h.height = height < 0 ? uint32_t(-int64_t(height)) : uint32_t(height);
    h.bits = r.le16(28);
    h.compression = r.le32(30);
    h.colours = r.le32(46);
    // Without masks of their own, 16 bits are 5-5-5 and 32 bits the bytes blue, green, red
    // and one unused; the masks follow a 40-byte header and lie inside the later ones.
    if (h.compression == 3) {
        for (unsigned i = 0; i < 3; ++i)
            h.masks[i] = r.le32(54 + 4 * i);
        h.masks[3] = h.infoSize >= 56 ? r.le32(66) : 0;
    } else if (h.bits == 16) {
        h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
    } else {
        h.masks[0] = 0xFF0000, h.masks[1] = 0x00FF00, h.masks[2] = 0x0000FF;
    }
    return h;
}

// The palette indices of a run-length file (8 bits a pixel, or 4 bits each in a byte of its
// own), one byte a pixel in file row order; a pixel the runs skip is index 0. False when the
// runs leave the image or the file.
bool expandRuns(const BmpHeader& h, const unsigned char* at, const unsigned char* end,
                std::vector<unsigned char>& indices)
{
    const bool nibbles = h.bits == 4;
    indices.assign(std::size_t(h.width) * h.height, 0);
    uint32_t x = 0, y = 0;
    const auto put = [&](unsigned char index) {
        if (x >= h.width || y >= h.height)
            return false;
        indices[std::size_t(y) * h.width + x++] = index;
        return true;
    };
    while (at + 2 <= end) {
        const unsigned count = at[0], value = at[1];
        at += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i)
                if (!put(nibbles ? (i % 2 ? value & 0x0F : value >> 4) : value))
                    return false;
            continue;
        }
        if (value == 0) { // end of row
            x = 0;
            ++y;
        } else if (value == 1) { // end of image
            return true;
        } else if (value == 2) { // move by the next two bytes
            if (at + 2 > end)
                return false;
            x += at[0];
            y += at[1];
            at += 2;
        } else { // `value` pixels stored as they are, padded to two bytes
            const std::size_t stored = nibbles ? (value + 1) / 2 : value;
            if (std::size_t(end - at) < stored)
                return false;
            for (unsigned i = 0; i < value; ++i)
                if (!put(nibbles ? (i % 2 ? at[i / 2] & 0x0F : at[i / 2] >> 4) : at[i]))
                    return false;
            at += (stored + 1) & ~std::size_t(1);
        }
    }
    return false;
}

// The pixel value of row `row` (in file order) and column x of uncompressed rows.
uint32_t storedValue(const unsigned char* rows, std::size_t stride, const BmpHeader& h, uint32_t row, uint32_t x)
{
    const unsigned char* p = rows + std::size_t(row) * stride;
    switch (h.bits) {
    case 1: return (p[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (p[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
    case 8: return p[x];
    case 16: return p[2 * x] | uint32_t(p[2 * x + 1]) << 8;
    case 24: return p[3 * x] | uint32_t(p[3 * x + 1]) << 8 | uint32_t(p[3 * x + 2]) << 16;
    default:
        return p[4 * x] | uint32_t(p[4 * x + 1]) << 8 | uint32_t(p[4 * x + 2]) << 16 | uint32_t(p[4 * x + 3]) << 24;
    }
}

} // namespace

bool isBmpOfOurReader(const unsigned char* head, std::size_t headSize)
{
    const HeadReader r(head, headSize);
    if (!r.has(0, 18) || r.u8(0) != 'B' || r.u8(1) != 'M')
        return false;
    const uint32_t infoSize = r.le32(14);
    if (infoSize == 52 || infoSize == 56 || infoSize == 64 || infoSize == 108 || infoSize == 124)
        return true;
    // FreeImage refuses the run-length files that close their last row before the end of image,
    // as ImageMagick writes them.
    return infoSize == 40 && r.has(0, 34) && (r.le32(30) == 1 || r.le32(30) == 2);
}

std::optional<std::string> readBmp(const unsigned char* bytes, std::size_t size, DecodedImage& image)
{
    if (std::optional<std::string> reason = checkImageFile(ImageFileKind::Bmp, bytes, size, size))
        return reason;
    const HeadReader r(bytes, size);
    if (r.le32(14) == 12)
        return "a BMP file of the core header, which FreeImage reads";
    const BmpHeader h = parseBmpHeader(r);
    const bool mapped = h.bits <= 8;
    const uint32_t entries = mapped ? (h.colours ? h.colours : 1u << h.bits) : 0;
    const std::size_t paletteAt = kFileHeaderBytes + h.infoSize + (h.infoSize == 40 && h.compression == 3 ? 12 : 0);
    if (!r.has(paletteAt, std::size_t(entries) * 4))
        return "BMP palette beyond the end of the file";
    std::vector<uint32_t> palette(mapped ? std::size_t(1) << h.bits : 0);
    for (uint32_t i = 0; i < palette.size(); ++i)
        palette[i] =
            i < entries ? r.le32(paletteAt + 4 * i) & 0xFFFFFF : defaultPaletteEntry(i, unsigned(palette.size()));
    image.colour = mapped ? paletteColour(palette.data(), entries, unsigned(palette.size())) : DecodedColour::Rgb;
    const bool grey = h.bits == 8 && image.colour == DecodedColour::MinIsBlack;
    image.samples = grey ? DecodedSamples::Grey8 : DecodedSamples::Bgra8;
    if (std::optional<std::string> reason = allocatePixels(image, h.width, h.height, image.bytesPerPixel()))
        return reason;
    // A V5 header's embedded colour profile ("MBED"), placed from the header's start.
    if (h.infoSize >= 124 && r.le32(kFileHeaderBytes + 56) == 0x4D424544) {
        const std::size_t at = kFileHeaderBytes + std::size_t(r.le32(kFileHeaderBytes + 112));
        const std::size_t length = r.le32(kFileHeaderBytes + 116);
        if (!r.has(at, length))
            return "BMP colour profile beyond the end of the file";
        image.iccProfile.assign(bytes + at, bytes + at + length);
    }
    const uint32_t xPerMetre = r.le32(38), yPerMetre = r.le32(42);
    if (xPerMetre > 0 && yPerMetre > 0) {
        image.dotsPerMeterX = xPerMetre;
        image.dotsPerMeterY = yPerMetre;
    }

    const bool runs = h.compression == 1 || h.compression == 2;
    std::vector<unsigned char> indices;
    if (runs && !expandRuns(h, bytes + h.dataOffset, bytes + size, indices))
        return "BMP runs beyond the image or the end of the file";
    const std::size_t stride = (std::size_t(h.width) * h.bits + 31) / 32 * 4;
    bool opaque = true;
    unsigned char* out = image.pixels.data();
    for (uint32_t y = 0; y < h.height; ++y) {
        const uint32_t row = h.topDown ? y : h.height - 1 - y;
        for (uint32_t x = 0; x < h.width; ++x) {
            const uint32_t value =
                runs ? indices[std::size_t(row) * h.width + x] : storedValue(bytes + h.dataOffset, stride, h, row, x);
            if (grey) {
                *out++ = (unsigned char)(palette[value] & 0xFF);
                continue;
            }
            uint32_t colour = 0;
            if (mapped)
                colour = palette[value] | 0xFF000000u;
            else
                colour = maskedChannel(value, h.masks[2], 0) | maskedChannel(value, h.masks[1], 0) << 8 |
                         maskedChannel(value, h.masks[0], 0) << 16 | maskedChannel(value, h.masks[3], 0xFF) << 24;
            opaque &= (colour >> 24) == 0xFF;
            for (unsigned shift = 0; shift < 32; shift += 8)
                *out++ = (unsigned char)(colour >> shift);
        }
    }
    if (!opaque)
        image.colour = DecodedColour::RgbAlpha;
    return std::nullopt;
}

} // namespace Zelk::Image::Checks
