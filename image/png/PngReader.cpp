#include "image/png/PngReader.h"

#include "image/codecs/ImageLimits.h"
#include "image/codecs/SurfaceCodecOptions.h"
#include "image/decoders/DecodedImage.h"
#include "core/memory/HugePages.h"

#include <QSizeF>
#include <QString>

#include "image/png/Adler32.h"
#include "image/png/PngUnfilter.h"
#include "image/png/ZlibLibrary.h"

#include <emmintrin.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace Zelk::Image::Codec {

using namespace Surfaces;

namespace {

constexpr unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// libpng's default limits on the image's width and height.
constexpr uint32_t LibpngMaxDimension = 1000000;
// FreeImage's resolution of a bitmap without a pHYs chunk in metres (72 dots per inch).
constexpr double DefaultDotsPerMeter = 2835.0;

uint32_t bigEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool isLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Ancillary chunks libpng interprets (and FreeImage may act on): a file holding one goes
// through FreeImage, so that gamma, colour and metadata handling stay its own.
bool interpretedAncillary(std::string_view type)
{
    static constexpr std::array<std::string_view, 14> names = {"bKGD", "cHRM", "eXIf", "gAMA", "hIST", "iCCP", "oFFs",
                                                                "pCAL", "sCAL", "sBIT", "sPLT", "sRGB", "tIME", "zTXt"};
    for (std::string_view name : names)
        if (type == name)
            return true;
    return false;
}

struct Header
{
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned bitDepth = 0;
    unsigned colourType = 0;
    unsigned channels = 0;
};

struct Parsed
{
    Header header;
    std::vector<const unsigned char*> idatData;
    std::vector<size_t> idatSizes;
    size_t idatTotal = 0;
    uint32_t palette[256] = {}; // blue, green, red, alpha in memory order
    unsigned paletteSize = 0;
    bool transparentPalette = false;
    bool hasPhys = false;
    double dotsPerMeter[2] = {DefaultDotsPerMeter, DefaultDotsPerMeter};
    bool hasDescription = false;
    QString description;
    size_t end = 0;
};

unsigned channelsOf(unsigned colourType)
{
    switch (colourType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
    }
}

bool parseHeader(const unsigned char* p, Header& h)
{
    h.width = bigEndian32(p);
    h.height = bigEndian32(p + 4);
    h.bitDepth = p[8];
    h.colourType = p[9];
    // Compression and filter method 0, no interlacing.
    if (p[10] != 0 || p[11] != 0 || p[12] != 0)
        return false;
    if (h.width == 0 || h.height == 0 || h.width > LibpngMaxDimension || h.height > LibpngMaxDimension ||
        !plausibleImageSize(h.width, h.height))
        return false;
    h.channels = channelsOf(h.colourType);
    if (h.channels == 0)
        return false;
    return h.bitDepth == 8 || (h.bitDepth == 16 && h.colourType != 3);
}

// The text after a tEXt or uncompressed iTXt keyword "Description"; false for a malformed or
// compressed one.
bool parseText(std::string_view type, const unsigned char* p, size_t n, Parsed& out)
{
    const void* nul = std::memchr(p, 0, n < 80 ? n : 80);
    if (!nul)
        return false;
    const size_t keyLength = size_t(static_cast<const unsigned char*>(nul) - p);
    if (keyLength == 0)
        return false;
    if (std::string_view(reinterpret_cast<const char*>(p), keyLength) != "Description")
        return true;
    size_t at = keyLength + 1;
    if (type == "iTXt") {
        if (n < at + 2 || p[at] != 0)
            return false;
        at += 2;
        for (int field = 0; field < 2; ++field) { // language tag, translated keyword
            const void* end = std::memchr(p + at, 0, n - at);
            if (!end)
                return false;
            at = size_t(static_cast<const unsigned char*>(end) - p) + 1;
        }
    }
    const char* text = reinterpret_cast<const char*>(p + at);
    const size_t length = strnlen(text, n - at);
    if (length == 0)
        return false;
    out.hasDescription = true;
    out.description = QString::fromUtf8(text, qsizetype(length));
    return true;
}

// Walks the chunks, checking every CRC; false for anything libpng would not read silently
// the same way.
bool parseChunks(const unsigned char* data, size_t size, Parsed& out)
{
    if (size < 8 || std::memcmp(data, Signature, 8) != 0)
        return false;
    size_t at = 8;
    bool seenHeader = false, seenPalette = false, seenTransparency = false, inData = false, afterData = false;
    unsigned ancillary = 0;
    while (true) {
        if (size - at < 12)
            return false;
        const uint32_t length = bigEndian32(data + at);
        if (length > 0x7FFFFFFFu || size - at - 12 < length)
            return false;
        const unsigned char* typeBytes = data + at + 4;
        const unsigned char* body = data + at + 8;
        for (int i = 0; i < 4; ++i)
            if (!isLetter(typeBytes[i]))
                return false;
        if (uint32_t(zlib().crc32(0, typeBytes, uInt(length) + 4)) != bigEndian32(body + length))
            return false;
        const std::string_view type(reinterpret_cast<const char*>(typeBytes), 4);
        at += size_t(length) + 12;
        if (!seenHeader) {
            if (type != "IHDR" || length != 13 || !parseHeader(body, out.header))
                return false;
            seenHeader = true;
            continue;
        }
        if (type == "IDAT") {
            if (afterData || (out.header.colourType == 3 && !seenPalette))
                return false;
            inData = true;
            out.idatData.push_back(body);
            out.idatSizes.push_back(length);
            out.idatTotal += length;
            continue;
        }
        if (inData)
            afterData = true;
        if (type == "IEND") {
            if (!inData || length != 0)
                return false;
            out.end = at;
            return true;
        }
        // Only the end chunk may follow the image data.
        if (afterData)
            return false;
        if (type == "PLTE") {
            if (out.header.colourType != 3 || seenPalette || length == 0 || length % 3 != 0 ||
                length / 3 > (1u << out.header.bitDepth))
                return false;
            out.paletteSize = length / 3;
            for (unsigned i = 0; i < out.paletteSize; ++i)
                out.palette[i] = uint32_t(body[3 * i + 2]) | uint32_t(body[3 * i + 1]) << 8 |
                                 uint32_t(body[3 * i]) << 16 | 0xFF000000u;
            seenPalette = true;
            continue;
        }
        if (!(typeBytes[0] & 0x20) || ++ancillary > 256 || length > (1u << 20))
            return false;
        if (type == "tRNS") {
            if (out.header.colourType != 3 || !seenPalette || seenTransparency || length == 0 ||
                length > out.paletteSize)
                return false;
            for (unsigned i = 0; i < length; ++i)
                out.palette[i] = (out.palette[i] & 0x00FFFFFFu) | uint32_t(body[i]) << 24;
            out.transparentPalette = seenTransparency = true;
        } else if (type == "pHYs") {
            if (length != 9 || out.hasPhys)
                return false;
            out.hasPhys = true;
            if (body[8] == 1) {
                out.dotsPerMeter[0] = double(bigEndian32(body));
                out.dotsPerMeter[1] = double(bigEndian32(body + 4));
            }
        } else if (type == "tEXt" || type == "iTXt") {
            if (!parseText(type, body, length, out))
                return false;
        } else if (interpretedAncillary(type)) {
            return false;
        }
    }
}

// The surface format and alpha format FreeImage's plug-in ends with.
struct Target
{
    SurfaceFormat format = PF_UNKNOWN;
    AlphaFormat alpha = AF_OPAQUE;
};

// FreeImage's colour type of a palette file: a palette of greys rising from black is read as
// grey, whatever its transparency; one falling from white as opaque colour.
Checks::DecodedColour paletteColourOf(const Parsed& p)
{
    return Checks::paletteColour(p.palette, p.paletteSize);
}

Target targetFor(const Parsed& p)
{
    const Header& h = p.header;
    if (h.bitDepth == 8) {
        if (h.colourType == 0 || (h.colourType == 3 && paletteColourOf(p) == Checks::DecodedColour::MinIsBlack))
            return {PF_LUM8, AF_OPAQUE};
        const bool straight = h.colourType == 4 || h.colourType == 6 ||
                              (h.colourType == 3 && p.transparentPalette &&
                               paletteColourOf(p) == Checks::DecodedColour::Palette);
        return {PF_BGRA8, straight ? AF_STRAIGHT : AF_OPAQUE};
    }
    if (h.colourType == 0)
        return {PF_LUM16, AF_OPAQUE};
    return {PF_RGBA16, h.colourType == 2 ? AF_OPAQUE : AF_STRAIGHT};
}

uint16_t sample16(const unsigned char* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

// One unfiltered file row into one surface row of `format`; false for a palette index past
// the palette. opacity keeps the AND of the 8-bit alpha values seen.
bool convertRow(const Parsed& p, SurfaceFormat format, const unsigned char* in, unsigned char* out, unsigned& opacity)
{
    const uint32_t width = p.header.width;
    if (p.header.bitDepth == 8) {
        switch (format == PF_LUM8 ? 0 : p.header.colourType) {
        case 0: {
            // A grey palette's indices are its greys.
            unsigned highest = 0;
            for (uint32_t x = 0; p.header.colourType == 3 && x < width; ++x)
                highest |= in[x] >= p.paletteSize;
            std::memcpy(out, in, width);
            return highest == 0;
        }
        case 2:
            for (uint32_t x = 0; x < width; ++x, in += 3, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 0xFF;
            }
            return true;
        case 3: {
            unsigned highest = 0;
            for (uint32_t x = 0; x < width; ++x) {
                highest |= in[x] >= p.paletteSize;
                std::memcpy(out + 4 * size_t(x), &p.palette[in[x]], 4);
            }
            return highest == 0;
        }
        case 4:
            for (uint32_t x = 0; x < width; ++x, in += 2, out += 4) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = in[1];
                opacity &= in[1];
            }
            return true;
        default: {
            const __m128i swapRedBlue = _mm_set1_epi32(0x00FF00FF);
            __m128i alphas = _mm_set1_epi8(char(0xFF));
            uint32_t x = 0;
            for (; x + 4 <= width; x += 4, in += 16, out += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
                alphas = _mm_and_si128(alphas, v);
                const __m128i redBlue = _mm_and_si128(v, swapRedBlue);
                const __m128i swapped = _mm_or_si128(_mm_slli_epi32(redBlue, 16), _mm_srli_epi32(redBlue, 16));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_andnot_si128(swapRedBlue, v), swapped));
            }
            for (; x < width; ++x, in += 4, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
                opacity &= in[3];
            }
            alignas(16) uint8_t lanes[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), alphas);
            opacity &= unsigned(lanes[3] & lanes[7] & lanes[11] & lanes[15]);
            return true;
        }
        }
    }
    auto* out16 = reinterpret_cast<uint16_t*>(out);
    switch (p.header.colourType) {
    case 0:
        for (uint32_t x = 0; x < width; ++x)
            out16[x] = sample16(in + 2 * size_t(x));
        return true;
    case 2:
        for (uint32_t x = 0; x < width; ++x, in += 6, out16 += 4) {
            out16[0] = sample16(in);
            out16[1] = sample16(in + 2);
            out16[2] = sample16(in + 4);
            out16[3] = 0xFFFF;
        }
        return true;
    case 4:
        for (uint32_t x = 0; x < width; ++x, in += 4, out16 += 4) {
            out16[0] = out16[1] = out16[2] = sample16(in);
            out16[3] = sample16(in + 2);
        }
        return true;
    default:
        for (size_t i = 0; i < size_t(width) * 4; ++i)
            out16[i] = sample16(in + 2 * i);
        return true;
    }
}

// Image-sized blocks are mapped and unmapped here, not through malloc: glibc raises its mmap
// threshold to the size of every mapped block that free gives back, and image-sized
// allocations after that stay in the heap, which grows the process's peak.
class MappedBlock
{
public:
    explicit MappedBlock(size_t bytes)
        : size(bytes)
    {
        void* mapped = bytes ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) : nullptr;
        // The header was checked before: a block that cannot be had is a want of memory, not a
        // damaged file.
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        data = static_cast<unsigned char*>(mapped);
        Core::adviseHugePages(data, bytes);
    }
    ~MappedBlock() { reset(); }
    MappedBlock(const MappedBlock&) = delete;
    MappedBlock& operator=(const MappedBlock&) = delete;

    void reset()
    {
        if (data)
            munmap(data, size);
        data = nullptr;
    }
    // Hands the block to a surface, which unmaps it with its last reference.
    Surface adoptInto(const SurfaceDesc& desc)
    {
        unsigned char* block = std::exchange(data, nullptr);
        const size_t bytes = size;
        return Surface(block, desc, [block, bytes] { munmap(block, bytes); });
    }

    unsigned char* data = nullptr;
    size_t size = 0;
};

// Inflates the zlib stream into exactly `size` bytes with zlib, as libpng does (the window of
// the stream's header; a preset dictionary refused): FreeImage refuses what zlib refuses, and
// libdeflate decodes some streams that zlib calls invalid ("invalid literal/length code"). The
// deflate data is inflated raw and the stream's Adler-32 given back in `adler` for the caller
// to check as it reads the rows: zlib sums the bytes one by one as it inflates, 0.1 s of the
// 0.5 s an 8192 x 8192 RGB image takes; adler32Update sums them on wide registers while they
// are in the cache.
// The raw window bits a zlib stream's two header bytes (RFC 1950) give: deflate, a window of
// at most 32 KiB, no preset dictionary; nothing for any other header.
std::optional<int> zlibRawWindowBits(unsigned cmf, unsigned flags)
{
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flags) % 31 != 0 || (flags & 0x20))
        return std::nullopt;
    return -int((cmf >> 4) + 8);
}

// The stream's Adler-32, as its trailer holds it (big-endian).
uint32_t trailerAdler(const unsigned char* trailer)
{
    return uint32_t(trailer[0]) << 24 | uint32_t(trailer[1]) << 16 | uint32_t(trailer[2]) << 8 | trailer[3];
}

bool inflateExactly(const unsigned char* stream, size_t streamSize, unsigned char* out, size_t size, uint32_t& adler)
{
    constexpr size_t headerBytes = 2, trailerBytes = 4;
    if (streamSize < headerBytes + trailerBytes)
        return false;
    const std::optional<int> windowBits = zlibRawWindowBits(stream[0], stream[1]);
    z_stream z{};
    if (!windowBits || zlib().inflateInit2_(&z, *windowBits, ZLIB_VERSION, int(sizeof(z_stream))) != Z_OK)
        return false;
    int result = Z_OK;
    size_t inLeft = streamSize - headerBytes, outLeft = size;
    z.next_in = const_cast<unsigned char*>(stream + headerBytes);
    z.next_out = out;
    // zlib counts in 32-bit units: feed and drain at most 1 GiB per call; it reports
    // Z_BUF_ERROR when the stream wants more than the file or the image holds.
    while (result == Z_OK) {
        const uInt inStep = uInt(std::min<size_t>(inLeft, size_t(1) << 30));
        const uInt outStep = uInt(std::min<size_t>(outLeft, size_t(1) << 30));
        z.avail_in = inStep;
        z.avail_out = outStep;
        result = zlib().inflate(&z, Z_NO_FLUSH);
        inLeft -= inStep - z.avail_in;
        outLeft -= outStep - z.avail_out;
    }
    zlib().inflateEnd(&z);
    if (result != Z_STREAM_END || inLeft != trailerBytes || outLeft != 0)
        return false;
    adler = trailerAdler(stream + streamSize - trailerBytes);
    return true;
}

bool decode(const unsigned char* data, size_t size, std::shared_ptr<Surface>& surface, SurfaceCodecOptions* options,
            size_t* consumed)
{
    Parsed parsed;
    if (!parseChunks(data, size, parsed))
        return false;
    const Header& h = parsed.header;
    const size_t bpp = size_t(h.channels) * (h.bitDepth / 8);
    const size_t rowBytes = bpp * h.width;
    const size_t rawSize = (rowBytes + 1) * h.height;

    // One zlib stream over the image data chunks, inflated in one call: its size is exact.
    std::optional<MappedBlock> joined;
    const unsigned char* stream = parsed.idatData.front();
    if (parsed.idatData.size() > 1) {
        joined.emplace(parsed.idatTotal);
        if (!joined->data)
            return false;
        size_t at = 0;
        for (size_t i = 0; i < parsed.idatData.size(); ++i) {
            std::memcpy(joined->data + at, parsed.idatData[i], parsed.idatSizes[i]);
            at += parsed.idatSizes[i];
        }
        stream = joined->data;
    }
    const Target target = targetFor(parsed);
    SurfaceDesc desc(h.width, h.height, target.format);
    // FreeImage's rows are padded to four bytes.
    desc.stride = int64_t((size_t(h.width) * getBytesPerPixel(target.format) + 3) & ~size_t(3));
    desc.alphaFormat = target.alpha;
    // Surface rows no longer than the file's (RGBA, most grey) are written over the inflated
    // rows in the surface's own block: row y ends before file row y + 1 begins.
    const size_t stride = size_t(desc.stride);
    const bool inPlace = stride <= rowBytes + 1;
    MappedBlock block(inPlace ? rawSize : stride * h.height);
    std::optional<MappedBlock> separate;
    if (!inPlace)
        separate.emplace(rawSize);
    unsigned char* raw = inPlace ? block.data : separate->data;
    if (!block.data || !raw)
        return false;

    uint32_t streamAdler = 0;
    if (!inflateExactly(stream, parsed.idatTotal, raw, rawSize, streamAdler))
        return false;
    joined.reset();

    // Each row is unfiltered in one of two row buffers (the one above stays for the next).
    std::vector<unsigned char> lines(3 * rowBytes, 0);
    const unsigned char* prior = lines.data() + 2 * rowBytes; // zeros above the first row
    unsigned opacity = 0xFF;
    uint32_t adler = 1;
    for (uint32_t y = 0; y < h.height; ++y) {
        const unsigned char* fileRow = raw + size_t(y) * (rowBytes + 1);
        adler = adler32Update(adler, fileRow, rowBytes + 1); // before the surface row is written over it
        unsigned char* line = lines.data() + (y & 1) * rowBytes;
        std::memcpy(line, fileRow + 1, rowBytes);
        if (!unfilterPngRow(fileRow[0], line, prior, rowBytes, bpp) ||
            !convertRow(parsed, target.format, line, block.data + size_t(y) * stride, opacity))
            return false;
        prior = line;
    }
    separate.reset();
    if (adler != streamAdler)
        return false; // zlib's "incorrect data check"
    // FreeImage calls a 32-bit image with alpha opaque when every alpha value is 255.
    if (h.bitDepth == 8 && (h.colourType == 4 || h.colourType == 6) && opacity == 0xFF)
        desc.alphaFormat = AF_OPAQUE;
    Surface result = block.adoptInto(desc);
    surface = makeSharedSurface(std::move(result));
    if (!surface)
        return false;
    if (options) {
        options->setPixelsPerMeter(QSizeF(parsed.dotsPerMeter[0], parsed.dotsPerMeter[1]));
        if (parsed.hasDescription)
            options->setValue("Description", parsed.description);
    }
    if (consumed)
        *consumed = parsed.end;
    return true;
}

// The zlib stream over a file's image data chunks, inflated as its rows are asked for; the
// checks are inflateExactly's.
class ChunkInflater
{
public:
    ChunkInflater(const std::vector<const unsigned char*>& chunks, const std::vector<size_t>& sizes)
        : chunks_(chunks), sizes_(sizes)
    {
    }
    ~ChunkInflater()
    {
        if (open_)
            zlib().inflateEnd(&z_);
    }
    ChunkInflater(const ChunkInflater&) = delete;
    ChunkInflater& operator=(const ChunkInflater&) = delete;

    // Reads the stream's header and trailer; false where inflateExactly refuses the stream.
    bool start(size_t streamSize, uint32_t& adler)
    {
        constexpr size_t headerBytes = 2, trailerBytes = 4;
        if (streamSize < headerBytes + trailerBytes)
            return false;
        unsigned char header[headerBytes], trailer[trailerBytes];
        copyAt(0, header, headerBytes);
        copyAt(streamSize - trailerBytes, trailer, trailerBytes);
        const std::optional<int> windowBits = zlibRawWindowBits(header[0], header[1]);
        if (!windowBits || zlib().inflateInit2_(&z_, *windowBits, ZLIB_VERSION, int(sizeof(z_stream))) != Z_OK)
            return false;
        open_ = true;
        skip_ = headerBytes;
        left_ = streamSize - headerBytes;
        adler = trailerAdler(trailer);
        return true;
    }

    // Exactly `size` bytes more of the stream, which must not end before.
    bool inflate(unsigned char* out, size_t size)
    {
        z_.next_out = out;
        while (size > 0) {
            const uInt step = uInt(std::min<size_t>(size, size_t(1) << 30));
            z_.avail_out = step;
            const int result = run();
            size -= step - z_.avail_out;
            if (result == Z_STREAM_END) {
                ended_ = true;
                return size == 0;
            }
            if (result != Z_OK)
                return false;
        }
        return true;
    }

    // Whether the stream ends with the bytes inflated and only its trailer is left.
    bool end()
    {
        z_.avail_out = 0;
        while (!ended_) {
            const int result = run();
            if (result == Z_STREAM_END)
                ended_ = true;
            else if (result != Z_OK)
                return false;
        }
        return left_ == 4;
    }

private:
    // One inflate call, on the next chunk's bytes when the last are used up.
    int run()
    {
        while (z_.avail_in == 0 && next_ < chunks_.size()) {
            const size_t skipped = std::min(skip_, sizes_[next_]);
            skip_ -= skipped;
            z_.next_in = const_cast<unsigned char*>(chunks_[next_] + skipped);
            z_.avail_in = uInt(sizes_[next_] - skipped);
            ++next_;
        }
        const uInt before = z_.avail_in;
        const int result = zlib().inflate(&z_, Z_NO_FLUSH);
        left_ -= before - z_.avail_in;
        return result;
    }

    // Bytes of the stream from `at`, across chunks.
    void copyAt(size_t at, unsigned char* out, size_t count) const
    {
        for (size_t i = 0; i < chunks_.size() && count > 0; ++i) {
            if (at >= sizes_[i]) {
                at -= sizes_[i];
                continue;
            }
            const size_t n = std::min(count, sizes_[i] - at);
            std::memcpy(out, chunks_[i] + at, n);
            out += n;
            count -= n;
            at = 0;
        }
    }

    const std::vector<const unsigned char*>& chunks_;
    const std::vector<size_t>& sizes_;
    z_stream z_{};
    bool open_ = false;
    bool ended_ = false;
    size_t next_ = 0; // the chunk whose bytes come next
    size_t skip_ = 0; // of the stream's header, not yet passed
    size_t left_ = 0; // bytes of the stream not yet taken by zlib
};

} // namespace

bool readPng(const unsigned char* data, size_t size, std::shared_ptr<Surface>& surface, SurfaceCodecOptions* options,
             size_t* consumed)
{
    // Without zlib the file is left to the other decoders.
    QString unavailable;
    if (!zlibLibrary(unavailable))
        return false;
    return decode(data, size, surface, options, consumed);
}

std::optional<PngLayout> pngLayout(const unsigned char* data, size_t size)
{
    QString unavailable;
    if (!zlibLibrary(unavailable))
        return std::nullopt;
    Parsed parsed;
    try {
        if (!parseChunks(data, size, parsed))
            return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const Header& h = parsed.header;
    return PngLayout{h.width, h.height, h.bitDepth, h.colourType};
}

namespace {

class FileRows final : public PngSurfaceRows
{
public:
    explicit FileRows(const Parsed& file) : parsed(file), inflater(parsed.idatData, parsed.idatSizes) {}

    bool start();
    const SurfaceDesc& desc() const override { return surface; }
    bool read(const Surface& band, uint32_t rows) override;
    bool finish() override;

private:
    Parsed parsed;
    ChunkInflater inflater;
    Target target;
    SurfaceDesc surface;
    size_t pixelBytes = 0;
    size_t rowBytes = 0;
    uint32_t next = 0; // the row read next
    uint32_t streamAdler = 0;
    uint32_t adler = 1;
    unsigned opacity = 0xFF;
    std::vector<unsigned char> fileRows; // a band's filtered rows
    std::vector<unsigned char> lines;    // two unfiltered rows and the zeros above the first
};

bool FileRows::start()
{
    const Header& h = parsed.header;
    pixelBytes = size_t(h.channels) * (h.bitDepth / 8);
    rowBytes = pixelBytes * h.width;
    target = targetFor(parsed);
    // As decode describes its surface: rows padded to four bytes.
    surface = SurfaceDesc(h.width, h.height, target.format);
    surface.stride = int64_t((size_t(h.width) * getBytesPerPixel(target.format) + 3) & ~size_t(3));
    surface.alphaFormat = target.alpha;
    lines.assign(3 * rowBytes, 0);
    return inflater.start(parsed.idatTotal, streamAdler);
}

bool FileRows::read(const Surface& band, uint32_t rows)
{
    if (rows > surface.height - next)
        return false;
    const size_t fileRow = rowBytes + 1;
    fileRows.resize(fileRow * rows);
    if (!inflater.inflate(fileRows.data(), fileRows.size()))
        return false;
    for (uint32_t i = 0; i < rows; ++i, ++next) {
        const unsigned char* row = fileRows.data() + i * fileRow;
        adler = adler32Update(adler, row, fileRow);
        unsigned char* line = lines.data() + (next & 1) * rowBytes;
        const unsigned char* prior = lines.data() + (next == 0 ? 2 : (next + 1) & 1) * rowBytes;
        std::memcpy(line, row + 1, rowBytes);
        if (!unfilterPngRow(row[0], line, prior, rowBytes, pixelBytes) ||
            !convertRow(parsed, target.format, line, band.row(i), opacity))
            return false;
    }
    return true;
}

bool FileRows::finish()
{
    if (next != surface.height || !inflater.end() || adler != streamAdler)
        return false;
    const Header& h = parsed.header;
    if (h.bitDepth == 8 && (h.colourType == 4 || h.colourType == 6) && opacity == 0xFF)
        surface.alphaFormat = AF_OPAQUE;
    return true;
}

} // namespace

std::unique_ptr<PngSurfaceRows> PngSurfaceRows::open(const unsigned char* data, size_t size)
{
    QString unavailable;
    if (!zlibLibrary(unavailable))
        return nullptr;
    Parsed parsed;
    if (!parseChunks(data, size, parsed))
        return nullptr;
    auto rows = std::make_unique<FileRows>(parsed);
    return rows->start() ? std::move(rows) : nullptr;
}

} // namespace Zelk::Image::Codec
