#include "image/decoders/TargaReader.h"

#include "image/decoders/ImageFileCheck.h"

#include <algorithm>
#include <cstring>

namespace Zelk::Image::Checks {

namespace {

struct TargaHeader
{
    uint32_t idLength, mapType, type, mapFirst, mapLength, mapDepth, width, height, depth, descriptor;
};

TargaHeader parseTargaHeader(const HeadReader& r)
{
    return {r.u8(0), r.u8(1), r.u8(2), r.le16(3), r.le16(5), r.u8(7), r.le16(12), r.le16(14), r.u8(16), r.u8(17)};
}

// A 15- or 16-bit pixel as blue | green << 8 | red << 16 | 0xFF << 24.
uint32_t widen555(uint32_t v)
{
    const auto channel = [&](unsigned shift) { return ((v >> shift) & 0x1F) * 0xFF / 0x1F; };
    return channel(0) | channel(5) << 8 | channel(10) << 16 | 0xFF000000u;
}

// One stored pixel (or map entry) of `bytes` bytes as a blue, green, red, alpha word.
uint32_t colourOf(const unsigned char* p, unsigned bytes)
{
    switch (bytes) {
    case 2: return widen555(p[0] | uint32_t(p[1]) << 8);
    case 3: return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u;
    default: return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

// The 256-entry palette FreeImage builds: a grey ramp, the map's entries from mapFirst up to
// (not including) mapLength, alpha from a 32-bit map.
void buildPalette(const TargaHeader& h, const unsigned char* map, uint32_t palette[256])
{
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = i * 0x010101u | 0xFF000000u;
    const unsigned entryBytes = (h.mapDepth + 7) / 8;
    // A map beside unmapped pixels is skipped; its header fields mean nothing then.
    for (uint32_t i = h.mapFirst; h.mapType == 1 && i < h.mapLength && i < 256; ++i)
        palette[i] = colourOf(map + std::size_t(i - h.mapFirst) * entryBytes, entryBytes);
}

// The stored samples (one index, grey value or colour per pixel, `pixelBytes` each) in file
// order, run-length packets expanded; false when they do not fill the image inside the file.
bool readSamples(const TargaHeader& h, const unsigned char* at, const unsigned char* end, unsigned pixelBytes,
                 std::vector<unsigned char>& samples)
{
    const std::size_t total = std::size_t(h.width) * h.height * pixelBytes;
    samples.resize(total);
    if (h.type < 9) {
        if (std::size_t(end - at) < total)
            return false;
        std::memcpy(samples.data(), at, total);
        return true;
    }
    std::size_t filled = 0;
    while (filled < total) {
        if (at >= end)
            return false;
        const unsigned packet = *at++;
        const std::size_t count = ((packet & 0x7F) + 1) * std::size_t(pixelBytes);
        const std::size_t stored = (packet & 0x80) ? pixelBytes : count;
        if (count > total - filled || stored > std::size_t(end - at))
            return false;
        if (packet & 0x80)
            for (std::size_t i = 0; i < count; i += pixelBytes)
                std::memcpy(samples.data() + filled + i, at, pixelBytes);
        else
            std::memcpy(samples.data() + filled, at, count);
        filled += count;
        at += stored;
    }
    return true;
}

// The file's pixel of row y (top first) and column x, after its origin bits.
std::size_t sourceIndex(const TargaHeader& h, uint32_t x, uint32_t y)
{
    const uint32_t row = (h.descriptor & 0x20) ? y : h.height - 1 - y;
    const uint32_t column = (h.descriptor & 0x10) ? h.width - 1 - x : x;
    return std::size_t(row) * h.width + column;
}

} // namespace

std::optional<std::string> readTarga(const unsigned char* bytes, std::size_t size, DecodedImage& image)
{
    if (std::optional<std::string> reason = checkImageFile(ImageFileKind::Targa, bytes, size, size))
        return reason;
    const HeadReader r(bytes, size);
    const TargaHeader h = parseTargaHeader(r);
    const bool mapped = h.type == 1 || h.type == 9, grey = h.type == 3 || h.type == 11;
    const unsigned pixelBytes = (h.depth + 7) / 8;
    const std::size_t mapAt = 18 + h.idLength;
    const std::size_t mapBytes = h.mapType == 1 ? std::size_t(h.mapLength) * ((h.mapDepth + 7) / 8) : 0;
    if (!r.has(mapAt, mapBytes))
        return "Targa colour map beyond the end of the file";
    uint32_t palette[256];
    buildPalette(h, bytes + mapAt, palette);
    image.colour = grey ? DecodedColour::MinIsBlack
                 : mapped ? paletteColour(palette, 256)
                          : DecodedColour::Rgb;
    image.transparent = mapped && h.mapDepth == 32;
    image.samples = image.colour == DecodedColour::MinIsBlack ? DecodedSamples::Grey8 : DecodedSamples::Bgra8;
    if (std::optional<std::string> reason = allocatePixels(image, h.width, h.height, image.bytesPerPixel()))
        return reason;
    std::vector<unsigned char> samples;
    if (!readSamples(h, bytes + mapAt + mapBytes, bytes + size, pixelBytes, samples))
        return "Targa pixels beyond the end of the file";

    bool opaque = true;
    unsigned char* out = image.pixels.data();
    for (uint32_t y = 0; y < h.height; ++y)
        for (uint32_t x = 0; x < h.width; ++x) {
            const unsigned char* in = samples.data() + sourceIndex(h, x, y) * pixelBytes;
            if (image.samples == DecodedSamples::Grey8) {
                *out++ = *in;
                continue;
            }
            const uint32_t colour = mapped ? palette[*in] : colourOf(in, pixelBytes);
            opaque &= (colour >> 24) == 0xFF;
            for (unsigned shift = 0; shift < 32; shift += 8)
                *out++ = (unsigned char)(colour >> shift);
        }
    if (!mapped && h.depth == 32 && !opaque)
        image.colour = DecodedColour::RgbAlpha;
    return std::nullopt;
}

} // namespace Zelk::Image::Checks
