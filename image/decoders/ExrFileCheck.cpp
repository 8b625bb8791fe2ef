#include "image/decoders/ImageFileCheck.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Zelk::Image::Checks {

namespace {

constexpr uint32_t kExrTiled = 0x200;
constexpr uint32_t kExrLongNames = 0x400;
constexpr uint32_t kExrDeep = 0x800;
constexpr uint32_t kExrMultiPart = 0x1000;
constexpr uint32_t kExrMaxChannels = 64;
// Tile buffers beyond the image's own size that a small image may ask for.
constexpr uint64_t kExrMaxUnusedTileBytes = uint64_t(16) << 20;

struct ExrHeader
{
    uint64_t channels = 0;
    uint64_t bytesPerPixel = 0; // one row of full-resolution samples per pixel, all channels
    int compression = -1;
    bool hasWindow = false;
    int64_t xMin = 0, yMin = 0, xMax = -1, yMax = -1;
    bool hasTiles = false;
    uint64_t tileWidth = 0, tileHeight = 0;
    uint32_t levelMode = 0;
    std::size_t end = 0; // offset of the chunk table
};

// Scan lines per chunk of each compression; 0 for unknown ones.
uint64_t linesPerChunk(int compression)
{
    static const uint64_t lines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    return compression >= 0 && compression < 10 ? lines[compression] : 0;
}

// How many times its stored size a chunk's data may grow when decompressed. zlib never
// exceeds 1032 (ZIP; PXR24 first narrows 32-bit floats to 24 bits), PIZ's run-length Huffman
// codes stay near 410, run-length below 64, B44 below 11. DWA's zlib stage works on
// transformed blocks with an unbounded ratio in principle: its limit is a judgement.
uint64_t expansionLimit(int compression)
{
    switch (compression) {
    case 0: return 1;
    case 1: return 64;
    case 5: return 1400;
    case 6:
    case 7: return 11;
    case 8:
    case 9: return 8192;
    default: return 1100;
    }
}

// OpenEXR reads an attribute of a fixed-size type by its type, whatever size the file gives:
// a size that differs makes it read the following attributes from other bytes than we do.
// The sizes of those types; 0 for types read by their size.
uint32_t fixedAttributeSize(const std::string& type)
{
    static const std::pair<const char*, uint32_t> sizes[] = {
        {"box2i", 16}, {"box2f", 16}, {"chromaticities", 32}, {"compression", 1}, {"deepImageState", 1},
        {"double", 8}, {"envmap", 1}, {"float", 4}, {"int", 4}, {"keycode", 28}, {"lineOrder", 1},
        {"m33f", 36}, {"m33d", 72}, {"m44f", 64}, {"m44d", 128}, {"rational", 8}, {"tiledesc", 9},
        {"timecode", 8}, {"v2i", 8}, {"v2f", 8}, {"v2d", 16}, {"v3i", 12}, {"v3f", 12}, {"v3d", 24}};
    for (const auto& [name, size] : sizes)
        if (type == name)
            return size;
    return 0;
}

// Whether OpenEXR would read exactly `size` bytes for an attribute of `type` at `at`.
bool attributeSizeAgrees(const HeadReader& r, const std::string& type, std::size_t at, uint32_t size)
{
    if (const uint32_t fixed = fixedAttributeSize(type))
        return size == fixed;
    // A preview holds its width, height and four bytes a pixel (OpenEXR allocates them first).
    if (type == "preview")
        return size >= 8 && uint64_t(r.le32(at)) * r.le32(at + 4) * 4 + 8 == size;
    // A channel list is read up to its empty name, whatever its size: that name must end it.
    if (type == "chlist") {
        const std::size_t end = at + size;
        while (at < end && r.u8(at) != 0) {
            const void* zero = std::memchr(r.at(at), 0, end - at);
            if (!zero)
                return false;
            at = std::size_t(static_cast<const unsigned char*>(zero) - r.at(0)) + 1 + 16;
        }
        return at + 1 == end;
    }
    return true;
}

bool readChannels(const HeadReader& r, std::size_t at, std::size_t end, ExrHeader& header)
{
    while (at < end && r.u8(at) != 0) {
        const unsigned char* name = r.at(at);
        const void* zero = std::memchr(name, 0, end - at);
        if (!zero)
            return false;
        at += std::size_t(static_cast<const unsigned char*>(zero) - name) + 1;
        if (!r.has(at, 16) || at + 16 > end)
            return false;
        const uint32_t type = r.le32(at);
        const uint32_t xSampling = r.le32(at + 8), ySampling = r.le32(at + 12);
        if (type > 2 || xSampling < 1 || ySampling < 1 || xSampling > 16 || ySampling > 16)
            return false;
        header.bytesPerPixel += type == 1 ? 2 : 4;
        ++header.channels;
        at += 16;
    }
    // The list ends with its attribute: OpenEXR reads up to the empty name, not by size.
    return at + 1 == end && header.channels > 0 && header.channels <= kExrMaxChannels;
}

// Reads the attributes up to the header's closing zero; false on any that is cut or malformed.
bool readHeader(const HeadReader& r, bool longNames, ExrHeader& header)
{
    const std::size_t nameLimit = longNames ? 256 : 32;
    std::size_t at = 8;
    while (r.has(at, 1)) {
        if (r.u8(at) == 0) {
            header.end = at + 1;
            return true;
        }
        std::string names[2];
        for (std::string& text : names) {
            const std::size_t room = std::min(nameLimit, r.size() - at);
            const void* zero = std::memchr(r.at(at), 0, room);
            if (!zero)
                return false;
            const std::size_t length = std::size_t(static_cast<const unsigned char*>(zero) - r.at(at));
            text.assign(reinterpret_cast<const char*>(r.at(at)), length);
            at += length + 1;
        }
        if (!r.has(at, 4))
            return false;
        const uint32_t size = r.le32(at);
        at += 4;
        if (!r.has(at, size))
            return false;
        const std::string& name = names[0];
        const std::string& type = names[1];
        if (!attributeSizeAgrees(r, type, at, size))
            return false;
        if (name == "channels" && type == "chlist") {
            if (!readChannels(r, at, at + size, header))
                return false;
        } else if (name == "compression" && type == "compression" && size == 1) {
            header.compression = int(r.u8(at));
        } else if (name == "dataWindow" && type == "box2i" && size == 16) {
            header.hasWindow = true;
            header.xMin = int32_t(r.le32(at));
            header.yMin = int32_t(r.le32(at + 4));
            header.xMax = int32_t(r.le32(at + 8));
            header.yMax = int32_t(r.le32(at + 12));
        } else if (name == "tiles" && type == "tiledesc" && size == 9) {
            header.hasTiles = true;
            header.tileWidth = r.le32(at);
            header.tileHeight = r.le32(at + 4);
            header.levelMode = r.u8(at + 8) & 0x0F;
        } else if (name == "type") {
            // Deep data is what a single-part file may not hold.
            const std::string value(reinterpret_cast<const char*>(r.at(at)), size);
            if (value.compare(0, 13, "scanlineimage") != 0 && value.compare(0, 10, "tiledimage") != 0)
                return false;
        }
        at += size;
    }
    return false;
}

uint64_t levelCount(uint64_t size)
{
    uint64_t levels = 1;
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

uint64_t ceilDiv(uint64_t a, uint64_t b)
{
    return (a + b - 1) / b;
}

// Tiles of all levels, and the pixels they hold, of a tiled image.
bool countTiles(const ExrHeader& h, uint64_t width, uint64_t height, uint64_t& tiles, uint64_t& pixels)
{
    if (h.tileWidth < 1 || h.tileHeight < 1 || h.tileWidth > kMaxCheckedDimension ||
        h.tileHeight > kMaxCheckedDimension || h.levelMode > 2)
        return false;
    const uint64_t xLevels = h.levelMode == 0 ? 1 : levelCount(h.levelMode == 1 ? std::max(width, height) : width);
    const uint64_t yLevels = h.levelMode == 0 ? 1 : levelCount(h.levelMode == 1 ? std::max(width, height) : height);
    tiles = 0;
    pixels = 0;
    for (uint64_t ly = 0; ly < yLevels; ++ly)
        for (uint64_t lx = 0; lx < xLevels; ++lx) {
            if (h.levelMode == 1 && lx != ly)
                continue;
            const uint64_t w = std::max<uint64_t>(1, width >> lx), hgt = std::max<uint64_t>(1, height >> ly);
            tiles += ceilDiv(w, h.tileWidth) * ceilDiv(hgt, h.tileHeight);
            pixels += w * hgt;
        }
    return true;
}

} // namespace

uint64_t exrChannelCount(const unsigned char* head, std::size_t headSize)
{
    const HeadReader r(head, headSize);
    if (!r.has(0, 8) || r.le32(0) != 20000630u)
        return 0;
    ExrHeader h;
    return readHeader(r, (r.le32(4) & kExrLongNames) != 0, h) ? h.channels : 0;
}

std::optional<std::string> checkExrFile(const unsigned char* head, std::size_t headSize, uint64_t fileSize,
                                        DeclaredSize* declared)
{
    const HeadReader r(head, headSize);
    if (!r.has(0, 8) || r.le32(0) != 20000630u)
        return "no EXR header";
    const uint32_t version = r.le32(4);
    if ((version & 0xFF) != 2 || (version & ~uint32_t(0xFF | kExrTiled | kExrLongNames | kExrDeep | kExrMultiPart)))
        return "EXR file of an unknown version";
    if (version & (kExrDeep | kExrMultiPart))
        return "EXR file with deep data or several parts";
    ExrHeader h;
    if (!readHeader(r, (version & kExrLongNames) != 0, h))
        return "damaged EXR header (cut, malformed or beyond the file's first MiB)";
    if (h.channels == 0 || !h.hasWindow || linesPerChunk(h.compression) == 0)
        return "EXR header without valid channels, data window or compression";
    if (h.xMax < h.xMin || h.yMax < h.yMin)
        return "EXR data window is empty";
    const uint64_t width = uint64_t(h.xMax - h.xMin) + 1, height = uint64_t(h.yMax - h.yMin) + 1;
    if (!plausibleDimensions(width, height))
        return "implausible EXR data window " + std::to_string(width) + "x" + std::to_string(height);
    const bool tiled = (version & kExrTiled) != 0;
    if (tiled != h.hasTiles)
        return "EXR tile description does not match the file's version";
    uint64_t chunks = 0, pixels = 0;
    if (tiled) {
        if (!countTiles(h, width, height, chunks, pixels))
            return "EXR tile description is invalid";
        // OpenEXR allocates its tile buffers by the declared tile size, not by the image's.
        const uint64_t tileBytes = h.tileWidth * h.tileHeight * h.bytesPerPixel;
        if (tileBytes > std::max(width * height * h.bytesPerPixel, kExrMaxUnusedTileBytes))
            return "EXR tiles of " + std::to_string(h.tileWidth) + "x" + std::to_string(h.tileHeight) +
                   " pixels for an image of " + std::to_string(width) + "x" + std::to_string(height);
    } else {
        chunks = ceilDiv(height, linesPerChunk(h.compression));
        pixels = width * height;
    }
    // Every chunk has an entry in the offset table and a header of its own (coordinates and
    // data size) before at least one byte of data.
    const uint64_t body = fileSize > h.end ? fileSize - h.end : 0;
    const uint64_t chunkHeader = tiled ? 20 : 8;
    if (chunks > body / (8 + chunkHeader + 1))
        return "EXR declares " + std::to_string(chunks) + " chunks, more than its " + std::to_string(fileSize) +
               " bytes can hold";
    const uint64_t data = body - chunks * (8 + chunkHeader);
    if (pixels > UINT64_MAX / 4 / kExrMaxChannels || pixels * h.bytesPerPixel > data * expansionLimit(h.compression))
        return "EXR pixels decompress to more than its " + std::to_string(fileSize) + " bytes can hold";
    // Every offset of the table that the head holds names a chunk inside the file, after the table.
    const uint64_t tableEnd = h.end + chunks * 8;
    for (uint64_t k = 0; k < chunks && r.has(h.end + k * 8, 8); ++k) {
        const uint64_t offset = uint64_t(r.le32(h.end + k * 8)) | uint64_t(r.le32(h.end + k * 8 + 4)) << 32;
        if (offset < tableEnd || offset > fileSize - chunkHeader - 1)
            return "EXR chunk " + std::to_string(k) + " lies outside the file (offset " + std::to_string(offset) + ")";
    }
    if (declared)
        *declared = {width, height};
    return std::nullopt;
}

} // namespace Zelk::Image::Checks
