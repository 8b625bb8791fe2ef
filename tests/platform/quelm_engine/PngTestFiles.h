#pragma once
// PNG files written for the engine's tests: any header fields over a zlib stream of given rows.

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace QuelmEngineTest {

inline void appendBigEndian(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

inline void appendChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& body)
{
    appendBigEndian(file, uint32_t(body.size()));
    const std::size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), body.begin(), body.end());
    appendBigEndian(file, uint32_t(crc32(0, file.data() + start, uInt(file.size() - start))));
}

// A file of the given header fields over the zlib stream of raw (filter bytes and rows).
inline std::vector<uint8_t> pngFile(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                                    uint8_t interlace, const std::vector<uint8_t>& raw,
                                    const std::function<void(std::vector<uint8_t>&)>& editStream = {})
{
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header.insert(header.end(), {depth, colourType, 0, 0, interlace});
    appendChunk(file, "IHDR", header);
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> stream(size);
    compress2(stream.data(), &size, raw.data(), uLong(raw.size()), 6);
    stream.resize(size);
    if (editStream)
        editStream(stream);
    // Two image data chunks, the zlib header split between them.
    appendChunk(file, "IDAT", std::vector<uint8_t>(stream.begin(), stream.begin() + 1));
    appendChunk(file, "IDAT", std::vector<uint8_t>(stream.begin() + 1, stream.end()));
    appendChunk(file, "IEND", {});
    return file;
}

// The rows of an RGBA file of random bytes below 64 (a file nearly as large as its rows), the
// filter types in turn.
inline std::vector<uint8_t> noiseRgbaRows(uint32_t width, uint32_t height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(uint8_t(y % 5));
        for (uint32_t i = 0; i < width * 4; ++i)
            raw.push_back(uint8_t(random() % 64));
    }
    return raw;
}

} // namespace QuelmEngineTest
