/*
 * Decodes 8-bit, non-interlaced PNG bytes held in memory into an RGBA8 image. readPngHeader must
 * succeed first: it fills the PngFile that decodePngInto relies on for size and colour type.
 * Decoding then pulls image data chunks into one zlib stream, inflates a row at a time, undoes its
 * filter against the row above and widens it to four channels. The file bytes are read again
 * during decoding, so they must outlive both calls.
 */
#include "platform/quelm_engine/src/kernels/PngDecode.h"

#include "image/PngUnfilter.h"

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

// Samples per pixel, which at 8 bits is also bytes per pixel. 0 marks a type that is not decoded,
// palette images (3) among them.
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
        // 12 bytes surround a body: length, type and CRC. at_ never passes size_, so the
        // subtraction cannot wrap as long as the size covers the signature.
        if (size_ - at_ < 12)
            return false;
        length = bigEndian32(bytes_ + at_);
        // Compared with what remains rather than added to at_, so a huge length cannot overflow
        // the check.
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
    // Starts past the 8-byte signature, at the header chunk.
    std::size_t at_ = 8;
};

// RGBA8 of one unfiltered file row.
void expandRow(uint8_t colourType, const uint8_t* in, uint8_t* out, uint32_t width)
{
    switch (colourType) {
    case 0:
        for (uint32_t x = 0; x < width; ++x, out += 4) {
            out[0] = out[1] = out[2] = in[x];
            out[3] = 0xFF;
        }
        return;
    case 2:
        for (uint32_t x = 0; x < width; ++x, in += 3, out += 4) {
            std::memcpy(out, in, 3);
            out[3] = 0xFF;
        }
        return;
    case 4:
        for (uint32_t x = 0; x < width; ++x, in += 2, out += 4) {
            out[0] = out[1] = out[2] = in[0];
            out[3] = in[1];
        }
        return;
    // Colour type 6, already in RGBA order; readPngHeader refuses the types without a case.
    default:
        std::memcpy(out, in, std::size_t{width} * 4);
        return;
    }
}

// Owns the zlib state for one decode. It is not copyable because the state is tied to its z_stream
// and must be ended once.
class Inflater {
public:
    Inflater() { ready_ = inflateInit(&stream_) == Z_OK; }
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
    // Zeroed before inflateInit reads it: null allocators select zlib's own, and there is no input
    // yet.
    z_stream stream_{};
    bool ready_ = false;
};

} // namespace

bool readPngHeader(const uint8_t* bytes, std::size_t size, PngFile& file, std::string& error)
{
    // 33 bytes are the signature (8), chunk length and type (8), the 13-byte body and its CRC (4),
    // so the header reads below stay inside.
    if (!bytes || size < 33 || std::memcmp(bytes, signature, 8) != 0 || bigEndian32(bytes + 8) != 13 ||
        std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        error = "its PNG file has no header";
        return false;
    }
    const uint8_t* h = bytes + 16;
    file = PngFile{bytes, size, bigEndian32(h), bigEndian32(h + 4), h[9]};
    // h[8] is the bit depth; h[10] to h[12] are compression, filter method and interlacing.
    // Interlaced files are refused because the decoder expects full rows from top to bottom. On
    // this failure, file already holds the refused values.
    if (file.width == 0 || file.height == 0 || file.width > Image::maxSide || file.height > Image::maxSide ||
        h[8] != 8 || channelsOf(file.colourType) == 0 || h[10] != 0 || h[11] != 0 || h[12] != 0) {
        error = "its PNG file is not 8-bit grey, grey and alpha, RGB or RGBA within the image limits";
        return false;
    }
    return true;
}

bool decodePngInto(const PngFile& file, Image& out, std::string& error)
{
    // Set up front so that the early returns all carry it; only a complete decode clears it. Rows
    // written before a failure stay in out.
    error = "its PNG file is damaged";
    if (out.width() != file.width || out.height() != file.height || out.format() != StorageFormat::RGBA8)
        return false;
    const std::size_t bpp = channelsOf(file.colourType);
    const std::size_t rowBytes = bpp * file.width;
    // Two rows (the one above stays for the next) and the filter byte in front of each.
    std::vector<uint8_t> lines(2 * (rowBytes + 1), 0);
    Inflater inflater;
    if (!inflater.ready())
        return false;
    z_stream& z = inflater.stream();
    ChunkWalker chunks(file.bytes, file.size);
    const uint8_t* type = nullptr;
    const uint8_t* body = nullptr;
    uint32_t length = 0;
    bool inData = false;
    // The next image data chunk into the stream's input; false past the last one.
    const auto feed = [&] {
        while (chunks.next(type, body, length)) {
            if (std::memcmp(type, "IDAT", 4) == 0) {
                inData = true;
                // The cast only satisfies zlib's non-const pointer type; inflate does not write to
                // its input.
                z.next_in = const_cast<uint8_t*>(body);
                z.avail_in = length;
                return true;
            }
            // Image data chunks must be consecutive: another chunk before the first is skipped,
            // one after it ends the data.
            if (inData)
                return false;
        }
        return false;
    };
    int result = Z_OK;
    for (uint32_t y = 0; y < file.height; ++y) {
        // The two slots alternate: row 0 goes to slot 0 with slot 1 above it, row 1 to slot 1 with
        // slot 0 above it.
        uint8_t* line = lines.data() + (y & 1) * (rowBytes + 1);
        // The other row: zeros above the first.
        const uint8_t* prior = lines.data() + ((y + 1) & 1) * (rowBytes + 1) + 1;
        z.next_out = line;
        z.avail_out = static_cast<uInt>(rowBytes + 1);
        // A row may span several chunks, and a chunk may hold several rows, so input is fetched
        // only when it runs out.
        while (z.avail_out != 0) {
            if (z.avail_in == 0 && !feed())
                return false;
            result = inflate(&z, Z_NO_FLUSH);
            // The stream may end exactly as a row fills, but not inside one.
            if (result == Z_STREAM_END ? z.avail_out != 0 : result != Z_OK)
                return false;
        }
        if (!Zelk::Image::Codec::unfilterPngRow(line[0], line + 1, prior, rowBytes, bpp))
            return false;
        expandRow(file.colourType, line + 1, out.row(y), file.width);
    }
    // The stream ends with the rows (its checksum read), in the image data.
    uint8_t extra = 0;
    // The last row can fill before zlib has read the end of the stream. The spare byte gives it
    // room to go on; if that byte gets written, the stream holds more than the image's rows and is
    // refused.
    while (result != Z_STREAM_END) {
        if (z.avail_in == 0 && !feed())
            return false;
        z.next_out = &extra;
        z.avail_out = 1;
        result = inflate(&z, Z_NO_FLUSH);
        if ((result != Z_OK && result != Z_STREAM_END) || z.avail_out == 0)
            return false;
    }
    error.clear();
    return true;
}

} // namespace Vornik::QuelmCpu
