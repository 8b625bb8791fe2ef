#include "platform/quelm_engine/src/kernels/resources/PngDecode.h"

#include "image/png/Adler32.h"
#include "image/png/PngUnfilter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint32_t channelsOf(uint8_t colourType)
{
    switch (colourType) {
    case 0: return 1;
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
    }
}

// The chunks of the file in order, each bounds-checked against it.
class ChunkWalker {
public:
    ChunkWalker(const uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    // The next chunk's type and body; false at the end of the bytes or for a chunk past them.
    bool next(const uint8_t*& type, const uint8_t*& body, uint32_t& length)
    {
        if (size_ - at_ < 12)
            return false;
        length = bigEndian32(bytes_ + at_);
        if (length > size_ - at_ - 12)
            return false;
        type = bytes_ + at_ + 4;
        body = type + 4;
        at_ += std::size_t{length} + 12;
        return true;
    }

private:
    const uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 8;
};

// RGBA8 of one unfiltered file row, a pixel a little-endian word (the loops vectorise).
void expandRow(uint8_t colourType, const uint8_t* in, uint8_t* out, uint32_t width)
{
    const auto store = [out](uint32_t x, uint32_t pixel) { std::memcpy(out + 4 * std::size_t{x}, &pixel, 4); };
    switch (colourType) {
    case 0:
        for (uint32_t x = 0; x < width; ++x)
            store(x, in[x] * 0x010101u | 0xFF000000u);
        return;
    case 2:
        for (uint32_t x = 0; x < width; ++x, in += 3)
            store(x, uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | 0xFF000000u);
        return;
    case 4:
        for (uint32_t x = 0; x < width; ++x, in += 2)
            store(x, in[0] * 0x010101u | uint32_t{in[1]} << 24);
        return;
    default:
        std::memcpy(out, in, std::size_t{width} * 4);
        return;
    }
}

// Gray16 of a grey file row: what the linker widens stored 8-bit grey to, v x 257 (v / 255
// scaled to 65535 exactly).
void greyRow(const uint8_t* in, uint16_t* out, uint32_t width)
{
    for (uint32_t x = 0; x < width; ++x)
        out[x] = uint16_t(in[x] * 257);
}

// A raw inflate (the zlib header and checksum are ours to read) with the window the header
// names, as zlib sets it from the header.
class Inflater {
public:
    explicit Inflater(int windowBits) { ready_ = inflateInit2(&stream_, -windowBits) == Z_OK; }
    ~Inflater()
    {
        if (ready_)
            inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ready_ = false;
};

// The image data chunks' bytes in order, as one stream.
class ImageData {
public:
    ImageData(const uint8_t* bytes, std::size_t size) : start_(bytes), chunks_(bytes, size) {}

    // Bytes from the file's start that no later read looks at again.
    std::size_t passed() const { return at_ ? std::size_t(at_ - start_) : 0; }

    // The bytes left in the current chunk, the next chunk's when it is used up; false past the
    // last image data chunk.
    bool next(const uint8_t*& at, std::size_t& left)
    {
        while (left_ == 0) {
            const uint8_t* type = nullptr;
            uint32_t length = 0;
            if (!chunks_.next(type, at_, length))
                return false;
            if (std::memcmp(type, "IDAT", 4) == 0) {
                inData_ = true;
                left_ = length;
            } else if (inData_) {
                return false;
            }
        }
        at = at_;
        left = left_;
        return true;
    }
    void consume(std::size_t count)
    {
        at_ += count;
        left_ -= count;
    }
    // Takes count bytes across chunks into out; false when the image data ends first.
    bool read(uint8_t* out, std::size_t count)
    {
        for (const uint8_t* at = nullptr; count != 0;) {
            std::size_t left = 0;
            if (!next(at, left))
                return false;
            const std::size_t taken = std::min(left, count);
            std::memcpy(out, at, taken);
            consume(taken);
            out += taken;
            count -= taken;
        }
        return true;
    }
    // Whether no image data is left, in this chunk or in a later one.
    bool atEnd()
    {
        const uint8_t* at = nullptr;
        std::size_t left = 0;
        return !next(at, left);
    }

private:
    const uint8_t* start_;
    ChunkWalker chunks_;
    const uint8_t* at_ = nullptr;
    std::size_t left_ = 0;
    bool inData_ = false;
};

} // namespace

bool readPngHeader(const uint8_t* bytes, std::size_t size, PngFile& file, std::string& error)
{
    if (!bytes || size < 33 || std::memcmp(bytes, signature, 8) != 0 || bigEndian32(bytes + 8) != 13 ||
        std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        error = "its PNG file has no header";
        return false;
    }
    const uint8_t* h = bytes + 16;
    file = PngFile{bytes, size, bigEndian32(h), bigEndian32(h + 4), h[9]};
    if (file.width == 0 || file.height == 0 || file.width > NodeImage::maxSide || file.height > NodeImage::maxSide ||
        h[8] != 8 || channelsOf(file.colourType) == 0 || h[10] != 0 || h[11] != 0 || h[12] != 0) {
        error = "its PNG file is not 8-bit grey, grey and alpha, RGB or RGBA within the image limits";
        return false;
    }
    return true;
}

bool decodePngInto(const PngFile& file, NodeImage& out, std::string& error,
                   const std::function<void(std::size_t)>& passed)
{
    error = "its PNG file is damaged";
    const bool grey = out.format() == StorageFormat::Gray16;
    if (out.width() != file.width || out.height() != file.height ||
        !(out.format() == StorageFormat::RGBA8 || (grey && file.colourType == 0)))
        return false;
    const std::size_t bpp = channelsOf(file.colourType);
    const std::size_t rowBytes = bpp * file.width;
    // Rows are inflated a band of about 1 MiB at a time: inflating into one row at a time made
    // zlib copy every byte into its window as well (it copies the last 32 KiB of each call). Each row is unfiltered in place against
    // the row above, the band's last row kept for the next band (zeros above the first).
    const std::size_t stride = rowBytes + 1;
    const uint32_t bandRows = uint32_t(std::clamp<std::size_t>((std::size_t{1} << 20) / stride, 1, file.height));
    std::vector<uint8_t> band(std::size_t{bandRows} * stride);
    std::vector<uint8_t> above(rowBytes, 0);
    ImageData data(file.bytes, file.size);
    // The zlib header (RFC 1950): deflate, a window of at most 32 KiB, no preset dictionary.
    uint8_t header[2];
    if (!data.read(header, 2) || (header[0] & 0x0F) != 8 || (header[0] >> 4) > 7 || (header[0] << 8 | header[1]) % 31 != 0 ||
        (header[1] & 0x20) != 0)
        return false;
    Inflater inflater((header[0] >> 4) + 8);
    if (!inflater.ready())
        return false;
    z_stream& z = inflater.stream();
    uint32_t adler = 1;
    int result = Z_OK;
    for (uint32_t first = 0; first < file.height; first += bandRows) {
        const uint32_t rows = std::min(bandRows, file.height - first);
        z.next_out = band.data();
        z.avail_out = static_cast<uInt>(std::size_t{rows} * stride);
        while (z.avail_out != 0) {
            const uint8_t* at = nullptr;
            std::size_t left = 0;
            if (result == Z_STREAM_END || !data.next(at, left))
                return false;
            z.next_in = const_cast<uint8_t*>(at);
            z.avail_in = static_cast<uInt>(std::min<std::size_t>(left, uInt(-1)));
            const uInt given = z.avail_in;
            result = inflate(&z, Z_NO_FLUSH);
            data.consume(given - z.avail_in);
            if (result != Z_OK && result != Z_STREAM_END)
                return false;
        }
        adler = Zelk::Image::Codec::adler32Update(adler, band.data(), std::size_t{rows} * stride);
        const uint8_t* prior = above.data();
        for (uint32_t r = 0; r < rows; ++r) {
            uint8_t* line = band.data() + std::size_t{r} * stride;
            if (!Zelk::Image::Codec::unfilterPngRow(line[0], line + 1, prior, rowBytes, bpp))
                return false;
            if (grey)
                greyRow(line + 1, reinterpret_cast<uint16_t*>(out.row(first + r)), file.width);
            else
                expandRow(file.colourType, line + 1, out.row(first + r), file.width);
            prior = line + 1;
        }
        std::memcpy(above.data(), prior, rowBytes);
        if (passed)
            passed(data.passed());
    }
    // The deflate data ends with the rows; its checksum (big-endian) ends the image data.
    uint8_t extra = 0;
    while (result != Z_STREAM_END) {
        const uint8_t* at = nullptr;
        std::size_t left = 0;
        if (!data.next(at, left))
            return false;
        z.next_in = const_cast<uint8_t*>(at);
        z.avail_in = static_cast<uInt>(std::min<std::size_t>(left, uInt(-1)));
        const uInt given = z.avail_in;
        z.next_out = &extra;
        z.avail_out = 1;
        result = inflate(&z, Z_NO_FLUSH);
        data.consume(given - z.avail_in);
        if ((result != Z_OK && result != Z_STREAM_END) || z.avail_out == 0)
            return false;
    }
    uint8_t checksum[4];
    if (!data.read(checksum, 4) || !data.atEnd() ||
        bigEndian32(checksum) != adler)
        return false;
    error.clear();
    return true;
}

} // namespace Vornik::QuelmCpu
