#include "image/decoders/ExifOrientation.h"

#include "image/decoders/ImageFileCheck.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Zelk::Image::Checks {

unsigned exifOrientation(const unsigned char* block, std::size_t size)
{
    if (size < 14 || std::memcmp(block, "Exif\0\0", 6) != 0)
        return 0;
    const HeadReader r(block + 6, size - 6);
    const bool little = r.u8(0) == 'I' && r.u8(1) == 'I';
    if (!little && !(r.u8(0) == 'M' && r.u8(1) == 'M'))
        return 0;
    auto u16 = [&](std::size_t at) { return little ? r.le16(at) : r.be16(at); };
    auto u32 = [&](std::size_t at) { return little ? r.le32(at) : r.be32(at); };
    if (u16(2) != 42)
        return 0;
    const std::size_t directory = u32(4);
    if (!r.has(directory, 2))
        return 0;
    // FreeImage reads a directory only whole, and a tag's values only whole: in the entry when
    // they take at most 4 bytes, else at the offset the entry gives.
    const uint32_t entries = u16(directory);
    if (!r.has(directory + 2, std::size_t(entries) * 12))
        return 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + std::size_t(i) * 12;
        if (u16(entry) != 274)
            continue;
        // A short, or the low half of a long, as FreeImage reads the tag's first word.
        const uint32_t type = u16(entry + 2), count = u32(entry + 4);
        const std::size_t valueSize = type == 3 ? 2 : type == 4 ? 4 : 0;
        if (!valueSize || count == 0)
            return 0;
        const uint64_t bytes = uint64_t(count) * valueSize;
        const std::size_t value = bytes <= 4 ? entry + 8 : u32(entry + 8);
        if (!r.has(value, std::size_t(bytes)))
            return 0;
        return type == 3 ? u16(value) : (u32(value) & 0xFFFF);
    }
    return 0;
}

std::optional<std::string> orientImage(DecodedImage& image, unsigned orientation)
{
    if (orientation < 2 || orientation > 8)
        return std::nullopt;
    const std::size_t pixel = image.bytesPerPixel();
    const std::size_t width = image.width, height = image.height;
    // Where the pixel (x, y) of the upright image comes from in the stored one.
    const bool swaps = orientation >= 5;
    const std::size_t outWidth = swaps ? height : width, outHeight = swaps ? width : height;
    auto source = [&](std::size_t x, std::size_t y) -> std::size_t {
        switch (orientation) {
        case 2: return y * width + (width - 1 - x);
        case 3: return (height - 1 - y) * width + (width - 1 - x);
        case 4: return (height - 1 - y) * width + x;
        case 5: return x * width + y;
        case 6: return (height - 1 - x) * width + y;
        case 7: return (height - 1 - x) * width + (width - 1 - y);
        default: return x * width + (width - 1 - y);
        }
    };
    std::vector<unsigned char> turned;
    try {
        turned.resize(image.pixels.size());
    } catch (const std::bad_alloc&) {
        return "no memory for the turned image";
    }
    unsigned char* out = turned.data();
    for (std::size_t y = 0; y < outHeight; ++y)
        for (std::size_t x = 0; x < outWidth; ++x, out += pixel)
            std::memcpy(out, image.pixels.data() + source(x, y) * pixel, pixel);
    image.pixels = std::move(turned);
    image.width = uint32_t(outWidth);
    image.height = uint32_t(outHeight);
    return std::nullopt;
}

} // namespace Zelk::Image::Checks
