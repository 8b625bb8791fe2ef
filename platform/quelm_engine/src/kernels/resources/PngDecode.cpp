#include "platform/quelm_engine/src/kernels/resources/PngDecode.h"

#include "image/png/Adler32.h"
#include "image/png/PngUnfilter.h"
#include "image/surfaces/RowResampler.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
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

// One row of 2 x 2 averages of RGBA8 texels, (sum + 1) >> 2 per channel as the cook's halving
// of 8-bit images rounds: `width` texels of rows twice as wide. out may be top: each texel is
// written after the texels it reads.
void halveRow(const uint8_t* top, const uint8_t* bottom, uint8_t* out, uint32_t width)
{
    for (std::size_t i = 0; i < std::size_t{width} * 4; ++i) {
        const std::size_t x = i / 4 * 8 + i % 4;
        out[i] = uint8_t((unsigned{top[x]} + top[x + 4] + bottom[x] + bottom[x + 4] + 1) >> 2);
    }
}

// The same of Gray16 rows of widened 8-bit grey (v x 257): the 8-bit average, widened again.
void halveGreyRow(const uint8_t* topRow, const uint8_t* bottomRow, uint8_t* outRow, uint32_t width)
{
    const auto* top = reinterpret_cast<const uint16_t*>(topRow);
    const auto* bottom = reinterpret_cast<const uint16_t*>(bottomRow);
    auto* out = reinterpret_cast<uint16_t*>(outRow);
    for (std::size_t x = 0; x < width; ++x) {
        const unsigned sum = (unsigned{top[2 * x]} + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1]) / 257;
        out[x] = uint16_t(((sum + 1) >> 2) * 257);
    }
}

} // namespace

std::optional<PngFit> pngFit(const PngFile& file, uint32_t width, uint32_t height, bool bilinear)
{
    if (width == 0 || height == 0)
        return std::nullopt;
    PngFit fit{width, height, 0, false, bilinear};
    if (width == file.width && height == file.height)
        return fit;
    for (unsigned n = 1; bilinear && n < 32 && (uint64_t{width} << n) <= file.width; ++n)
        if ((uint64_t{width} << n) == file.width && (uint64_t{height} << n) == file.height) {
            fit.halvings = n;
            return fit;
        }
    if (file.width <= width && file.height <= height)
        return std::nullopt;
    fit.resized = true;
    return fit;
}

// The resize of a reader's rows: the file's rows inflated a band at a time, narrowed to their
// 8-bit grey for a Gray16 image, and the target rows made but not yet read.
class PngRowReader::Resizing {
public:
    Resizing(const PngFile& file, StorageFormat format, const PngFit& fit, NodeImage rows)
        : grey(format == StorageFormat::Gray16),
          resampler(Zelk::Surfaces::ResampledShape{Zelk::Surfaces::ResampledComponent::U8, grey ? 1u : 4u, file.width,
                                                   file.height, fit.width, fit.height,
                                                   fit.bilinear ? Zelk::Surfaces::RESCALE_BILINEAR
                                                                : Zelk::Surfaces::RESCALE_BOX},
                    rows.height()),
          rows(std::move(rows)), targetBytes(std::size_t{fit.width} * (grey ? 1 : 4))
    {
        if (grey)
            narrowed.resize(std::size_t{file.width} * this->rows.height());
    }

    const bool grey;
    Zelk::Surfaces::RowResampler resampler;
    NodeImage rows;
    std::vector<uint8_t> narrowed;
    const std::size_t targetBytes;
    std::deque<std::vector<uint8_t>> ready;
};

// The chunks of the file in order, each bounds-checked against it.
class PngRowReader::ChunkWalker {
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

// A raw inflate (the zlib header and checksum are ours to read) by ISA-L's igzip, with the
// window the header names, as zlib sets it from the header: on the benchmark's 8192 x 8192
// inputs it inflates in 0.4 of zlib's time (0.035 s against 0.087).
class PngRowReader::Inflater {
public:
    explicit Inflater(int windowBits) : state_(std::make_unique<inflate_state>())
    {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_DEFLATE;
        state_->hist_bits = uint32_t(windowBits);
    }

    // Inflates from `in` into `out` until either is used up or the stream ends; false for a
    // damaged stream. `left` and `room` are what is left of each.
    bool inflate(const uint8_t* in, std::size_t& left, uint8_t* out, std::size_t& room)
    {
        inflate_state& z = *state_;
        z.next_in = const_cast<uint8_t*>(in);
        z.avail_in = uint32_t(std::min<std::size_t>(left, UINT32_MAX));
        z.next_out = out;
        z.avail_out = uint32_t(std::min<std::size_t>(room, UINT32_MAX));
        const uint32_t given = z.avail_in, space = z.avail_out;
        const int result = isal_inflate(&z);
        left -= given - z.avail_in;
        room -= space - z.avail_out;
        return result == ISAL_DECOMP_OK;
    }
    bool ended() const { return state_->block_state == ISAL_BLOCK_FINISH; }
    // After the end: the whole bytes igzip read past it into its bit buffer (the stream's
    // checksum, or some of it), first to last; the bits of the end's last byte are dropped.
    std::size_t readPastEnd(uint8_t (&bytes)[8]) const
    {
        const inflate_state& z = *state_;
        const uint64_t bits = z.read_in >> (z.read_in_length & 7);
        const std::size_t count = std::size_t(z.read_in_length) / 8;
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = uint8_t(bits >> (8 * i));
        return count;
    }

private:
    std::unique_ptr<inflate_state> state_;
};

// The image data chunks' bytes in order, as one stream.
class PngRowReader::ImageData {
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

PngRowReader::PngRowReader(const PngFile& file, StorageFormat format, const std::optional<PngFit>& fit)
    : file_(file), format_(format), fit_(fit.value_or(PngFit{file.width, file.height})),
      data_(std::make_unique<ImageData>(file.bytes, file.size))
{
}

PngRowReader::~PngRowReader() = default;

bool PngRowReader::begin()
{
    const bool grey = format_ == StorageFormat::Gray16;
    if (!(format_ == StorageFormat::RGBA8 || (grey && file_.colourType == 0)) ||
        (fit_.halvings > 0 && (fit_.halvings >= 32 || fit_.resized ||
                               (file_.width >> fit_.halvings) != fit_.width ||
                               (file_.height >> fit_.halvings) != fit_.height ||
                               (fit_.width << fit_.halvings) != file_.width ||
                               (fit_.height << fit_.halvings) != file_.height)) ||
        (fit_.halvings == 0 && !fit_.resized && (fit_.width != file_.width || fit_.height != file_.height)))
        return false;
    bpp_ = channelsOf(file_.colourType);
    rowBytes_ = bpp_ * file_.width;
    // Rows are inflated a band of about 256 KiB at a time: into one row at a time an inflater
    // copies every byte into its window as well (the last 32 KiB of each call); a band of 1 MiB
    // cost a render's first band a quarter of a millisecond more in fresh pages, and left the
    // cache between the inflate, the checksum and the unfiltering.
    // Each row is unfiltered in place against the row above, the band's last row kept for the
    // next band (zeros above the first).
    const std::size_t stride = rowBytes_ + 1;
    bandRows_ = uint32_t(std::clamp<std::size_t>((std::size_t{1} << 18) / stride, 1, file_.height));
    band_ = std::make_unique_for_overwrite<uint8_t[]>(std::size_t{bandRows_} * stride);
    above_.assign(rowBytes_, 0);
    // The zlib header (RFC 1950): deflate, a window of at most 32 KiB, no preset dictionary.
    uint8_t header[2];
    if (!data_->read(header, 2) || (header[0] & 0x0F) != 8 || (header[0] >> 4) > 7 ||
        (header[0] << 8 | header[1]) % 31 != 0 || (header[1] & 0x20) != 0)
        return false;
    inflater_ = std::make_unique<Inflater>((header[0] >> 4) + 8);
    return true;
}

bool PngRowReader::inflateMore(uint8_t* out, std::size_t& room)
{
    // Past the last image data chunk igzip may still hold the stream's last bits, read ahead.
    const uint8_t* next = nullptr;
    std::size_t left = 0;
    const bool more = data_->next(next, left);
    const std::size_t given = left, wanted = room;
    if (!inflater_->inflate(next, left, out, room))
        return false;
    data_->consume(given - left);
    return more || room != wanted || inflater_->ended();
}

bool PngRowReader::read(NodeImage& out, uint32_t firstRow, uint32_t rows, std::string& error)
{
    error = "its PNG file is damaged";
    if (out.width() != fit_.width || out.format() != format_ || firstRow > out.height() ||
        rows > out.height() - firstRow || rows > fit_.height - given_)
        return false;
    if (!inflater_ && !begin())
        return false;
    if (fit_.resized ? !readResized(out, firstRow, rows)
                     : fit_.halvings == 0 ? !inflateRows(out, firstRow, rows) : !readHalved(out, firstRow, rows))
        return false;
    given_ += rows;
    error.clear();
    return true;
}

// Output rows a few at a time: their file rows are inflated into a block of about 1 MiB and
// halved there, level after level, each level's rows over the first rows of the one before.
bool PngRowReader::readHalved(NodeImage& out, uint32_t firstRow, uint32_t rows)
{
    const unsigned halvings = fit_.halvings;
    const uint32_t under = 1u << halvings; // file rows under an output row
    if (!halving_) {
        const std::size_t bytes = std::size_t{file_.width} * storageTexelBytes(format_) * under;
        const uint32_t count = uint32_t(std::clamp<std::size_t>((std::size_t{1} << 20) / bytes, 1, file_.height >> halvings));
        halving_ = NodeImage::createUnfilled(file_.width, count * under, format_);
        if (!halving_)
            return false;
    }
    const auto halve = format_ == StorageFormat::Gray16 ? halveGreyRow : halveRow;
    for (uint32_t at = 0; at < rows;) {
        const uint32_t count = std::min(halving_->height() / under, rows - at);
        if (!inflateRows(*halving_, 0, count * under))
            return false;
        uint32_t width = file_.width, height = count * under;
        for (unsigned level = 0; level < halvings; ++level, width /= 2, height /= 2)
            for (uint32_t y = 0; y < height / 2; ++y)
                halve(halving_->row(2 * y), halving_->row(2 * y + 1), halving_->row(y), width / 2);
        for (uint32_t y = 0; y < count; ++y)
            std::memcpy(out.row(firstRow + at + y), halving_->row(y), out.rowBytes());
        at += count;
    }
    return true;
}

// Output rows as the resize makes them from the file's rows, given to it a band of about 1 MiB
// at a time; after the last, the file's rows no output row reads are inflated too, so that the
// stream's end is checked.
bool PngRowReader::readResized(NodeImage& out, uint32_t firstRow, uint32_t rows)
{
    if (!resizing_) {
        const std::size_t bytes = std::size_t{file_.width} * storageTexelBytes(format_);
        const uint32_t count = uint32_t(std::clamp<std::size_t>((std::size_t{1} << 20) / bytes, 1, file_.height));
        std::optional<NodeImage> band = NodeImage::createUnfilled(file_.width, count, format_);
        if (!band)
            return false;
        resizing_ = std::make_unique<Resizing>(file_, format_, fit_, std::move(*band));
    }
    Resizing& r = *resizing_;
    const auto inflateBand = [&]() {
        const uint32_t count = std::min(r.rows.height(), file_.height - done_);
        if (count == 0 || !inflateRows(r.rows, 0, count))
            return false;
        if (r.grey)
            for (uint32_t y = 0; y < count; ++y) {
                const auto* wide = reinterpret_cast<const uint16_t*>(r.rows.row(y));
                uint8_t* narrow = r.narrowed.data() + std::size_t{y} * file_.width;
                for (uint32_t x = 0; x < file_.width; ++x)
                    narrow[x] = uint8_t(wide[x] / 257);
            }
        r.resampler.add(
            count,
            [&](uint32_t y) -> const unsigned char* {
                return r.grey ? r.narrowed.data() + std::size_t{y} * file_.width : r.rows.row(y);
            },
            Zelk::Surfaces::RowResampler::inTurn,
            [&](uint32_t) { return r.ready.emplace_back(r.targetBytes).data(); });
        return true;
    };
    for (uint32_t at = 0; at < rows; ++at) {
        while (r.ready.empty())
            if (!inflateBand())
                return false;
        uint8_t* target = out.row(firstRow + at);
        if (r.grey)
            greyRow(r.ready.front().data(), reinterpret_cast<uint16_t*>(target), fit_.width);
        else
            std::memcpy(target, r.ready.front().data(), r.targetBytes);
        r.ready.pop_front();
    }
    while (given_ + rows == fit_.height && done_ < file_.height)
        if (!inflateBand())
            return false;
    return true;
}

// The file's next rows into rows [firstRow, firstRow + rows) of out, of the file's width.
bool PngRowReader::inflateRows(NodeImage& out, uint32_t firstRow, uint32_t rows)
{
    const std::size_t stride = rowBytes_ + 1;
    for (uint32_t at = 0; at < rows;) {
        const uint32_t count = std::min(bandRows_, rows - at);
        uint8_t* into = band_.get();
        for (std::size_t room = std::size_t{count} * stride; room != 0;) {
            const std::size_t wanted = room;
            if (inflater_->ended() || !inflateMore(into, room))
                return false;
            into += wanted - room;
        }
        adler_ = Zelk::Image::Codec::adler32Update(adler_, band_.get(), std::size_t{count} * stride);
        const uint8_t* prior = above_.data();
        for (uint32_t r = 0; r < count; ++r) {
            uint8_t* line = band_.get() + std::size_t{r} * stride;
            if (!Zelk::Image::Codec::unfilterPngRow(line[0], line + 1, prior, rowBytes_, bpp_))
                return false;
            uint8_t* target = out.row(firstRow + at + r);
            if (format_ == StorageFormat::Gray16)
                greyRow(line + 1, reinterpret_cast<uint16_t*>(target), file_.width);
            else
                expandRow(file_.colourType, line + 1, target, file_.width);
            prior = line + 1;
        }
        std::memcpy(above_.data(), prior, rowBytes_);
        at += count;
        done_ += count;
    }
    return true;
}

bool PngRowReader::finish(std::string& error)
{
    error = "its PNG file is damaged";
    if (done_ != file_.height || !inflater_)
        return false;
    // The deflate data ends with the rows; its checksum (big-endian) ends the image data.
    while (!inflater_->ended()) {
        uint8_t extra = 0;
        std::size_t room = 1;
        if (!inflateMore(&extra, room) || room == 0)
            return false;
    }
    uint8_t checksum[8];
    const std::size_t held = inflater_->readPastEnd(checksum);
    if (held > 4 || !data_->read(checksum + held, 4 - held) || !data_->atEnd() || bigEndian32(checksum) != adler_)
        return false;
    error.clear();
    return true;
}

std::size_t PngRowReader::passed() const
{
    return data_->passed();
}

bool decodePngInto(const PngFile& file, NodeImage& out, std::string& error,
                   const std::function<void(std::size_t)>& passed, const std::optional<PngFit>& fit)
{
    error = "its PNG file is damaged";
    const PngFit shape = fit.value_or(PngFit{file.width, file.height});
    if (shape.halvings >= 32 || out.height() != shape.height)
        return false;
    PngRowReader reader(file, out.format(), shape);
    // A band of about 1 MiB of the file's rows at a time, as the reader inflates them.
    const std::size_t stride = (channelsOf(file.colourType) * std::size_t{file.width} + 1) *
                               std::max<std::size_t>(1, file.height / shape.height);
    const uint32_t height = out.height();
    const uint32_t rows = uint32_t(std::clamp<std::size_t>((std::size_t{1} << 20) / stride, 1, height));
    for (uint32_t first = 0; first < height; first += rows) {
        if (!reader.read(out, first, std::min(rows, height - first), error))
            return false;
        if (passed)
            passed(reader.passed());
    }
    return reader.finish(error);
}

} // namespace Vornik::QuelmCpu
