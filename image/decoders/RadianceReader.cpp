/*
 * Turns the bytes of a Radiance file into rows of three floats a pixel. The entry point at the end
 * runs the header check first, since the parser relies on it, then parses, allocates and decodes.
 * One read position moves through the scan lines: each helper advances it past what it consumed,
 * so the next row starts where the last ended. Run-length rows pass through a buffer of one row,
 * while flat pixels are converted straight from the file.
 */
#include "image/decoders/RadianceReader.h"

#include "image/decoders/ImageFileCheck.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace Zelk::Image::Checks {

namespace {

// The bytes after the header and resolution lines, with the size read from the latter; false
// without FreeImage's one pixel format.
bool parseRadianceHeader(const unsigned char* bytes, std::size_t size, std::size_t& pixelsAt, uint32_t& width,
                         uint32_t& height)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    bool format = false;
    std::size_t at = text.find('\n') + 1; // past "#?..."; the check found the header's end
    for (;;) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            return false;
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            break;
        // The whole line has to match: with a trailing space or carriage return it does not count,
        // and the file is refused once the resolution line is read.
        if (line == "FORMAT=32-bit_rle_rgbe")
            format = true;
    }
    const std::size_t end = text.find('\n', at);
    unsigned long h = 0, w = 0;
    // Copied because sscanf needs a terminated string, which a view into the file is not. The
    // height comes first in this line.
    const std::string line(text.substr(at, end - at));
    if (!format || std::sscanf(line.c_str(), "-Y %lu +X %lu", &h, &w) != 2)
        return false;
    pixelsAt = end + 1;
    width = uint32_t(w);
    height = uint32_t(h);
    return true;
}

// The three colours share one exponent: bytes 128, 64, 0 with exponent 129 scale by 2^-7 to 1.0,
// 0.5, 0.
void toFloat(const unsigned char rgbe[4], float* out)
{
    const float scale = rgbe[3] ? std::ldexp(1.0f, int(rgbe[3]) - 136) : 0.0f;
    for (int c = 0; c < 3; ++c)
        out[c] = rgbe[c] * scale;
}

// Flat pixels, four bytes each, from `at` until `count` pixels are read.
bool readFlat(const unsigned char*& at, const unsigned char* end, std::size_t count, float* out)
{
    // Dividing the bytes left, rather than multiplying the count by four, cannot overflow.
    if (std::size_t(end - at) / 4 < count)
        return false;
    for (std::size_t i = 0; i < count; ++i, at += 4, out += 3)
        toFloat(at, out);
    return true;
}

// One run-length scan line: its 4-byte mark, then each of the four channels as runs
// (count > 128: one byte repeated count - 128 times) and literals.
bool readRunLengthLine(const unsigned char*& at, const unsigned char* end, uint32_t width, unsigned char* line)
{
    at += 4;
    for (unsigned channel = 0; channel < 4; ++channel) {
        // Channels are stored one after another, so each fills its own stretch of `width` bytes.
        unsigned char* out = line + std::size_t(channel) * width;
        uint32_t x = 0;
        while (x < width) {
            if (at >= end)
                return false;
            uint32_t count = *at++;
            const bool run = count > 128;
            if (run)
                count -= 128;
            // Neither form may cross the end of its channel, which also keeps the writes inside
            // the buffer. A count byte of 138 gives a run of 10 and needs one more byte; 128 is
            // still a literal and needs 128.
            if (count == 0 || count > width - x || std::size_t(end - at) < (run ? 1 : count))
                return false;
            if (run)
                std::memset(out + x, *at++, count);
            else {
                std::memcpy(out + x, at, count);
                at += count;
            }
            x += count;
        }
    }
    return true;
}

bool startsRunLengthLine(const unsigned char* at, const unsigned char* end, uint32_t width)
{
    return width >= 8 && width < 0x8000 && end - at >= 4 && at[0] == 2 && at[1] == 2 && !(at[2] & 0x80);
}

bool readPixels(const unsigned char* at, const unsigned char* end, uint32_t width, uint32_t height, float* out)
{
    std::vector<unsigned char> line(std::size_t(width) * 4);
    for (uint32_t y = 0; y < height; ++y) {
        float* row = out + std::size_t(y) * width * 3;
        // Tested anew at every row; the first that fails takes all remaining rows as flat.
        if (!startsRunLengthLine(at, end, width))
            return readFlat(at, end, std::size_t(height - y) * width, row);
        // The mark holds the width high byte first (4, 0 is 1024); a mismatch is damage, not flat
        // data.
        if ((uint32_t(at[2]) << 8 | at[3]) != width || !readRunLengthLine(at, end, width, line.data()))
            return false;
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char rgbe[4] = {line[x], line[width + x], line[2 * std::size_t(width) + x],
                                           line[3 * std::size_t(width) + x]};
            toFloat(rgbe, row + std::size_t(x) * 3);
        }
    }
    return true;
}

} // namespace

std::optional<std::string> readRadiance(const unsigned char* bytes, std::size_t size, DecodedImage& image)
{
    if (std::optional<std::string> reason = checkImageFile(ImageFileKind::Hdr, bytes, size, size))
        return reason;
    std::size_t pixelsAt = 0;
    uint32_t width = 0, height = 0;
    if (!parseRadianceHeader(bytes, size, pixelsAt, width, height))
        return "Radiance header without FORMAT=32-bit_rle_rgbe or its resolution";
    image.samples = DecodedSamples::RgbFloat;
    image.colour = DecodedColour::Rgb;
    image.transparent = false;
    if (std::optional<std::string> reason = allocatePixels(image, width, height, image.bytesPerPixel()))
        return reason;
    // On failure the image keeps its size and the rows decoded so far, so callers must go by the
    // returned reason.
    if (!readPixels(bytes + pixelsAt, bytes + size, width, height, reinterpret_cast<float*>(image.pixels.data())))
        return "damaged Radiance scan lines";
    return std::nullopt;
}

} // namespace Zelk::Image::Checks
