/*
 * Decodes the flattened image of a PSD file into a surface with interleaved channels. The reader
 * walks the file strictly forwards: header, three length-prefixed sections, compression code, an
 * optional table of packed row lengths, then the rows channel by channel. Each step relies on the
 * device standing where the previous one left it. Sizes are checked before the surface is created,
 * and each row then passes through one reused buffer into its place among the pixels.
 */
#include "image/psd/PSDReader.h"

#include "image/codecs/ImageLimits.h"
#include "image/decoders/ImageFileCheck.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Zelk::Surfaces;

namespace {

constexpr uint32_t kPSDMaxSide = 30000;

// Built from shifts, so the result does not depend on the host's byte order: the bytes 0x01 0x2C
// give 300.
uint32_t psdBe16(const unsigned char* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

uint32_t psdBe32(const unsigned char* p)
{
    return psdBe16(p) << 16 | psdBe16(p + 2);
}

// A short read counts as failure, so on success the target is completely filled.
bool psdReadExactly(QIODevice* device, void* target, uint64_t size)
{
    return Zelk::Image::deviceCanHold(device, size) &&
           device->read(static_cast<char*>(target), qint64(size)) == qint64(size);
}

// Skips one length-prefixed section (colour mode data, image resources, layers).
bool psdSkipSection(QIODevice* device)
{
    unsigned char length[4];
    if (!psdReadExactly(device, length, 4))
        return false;
    const uint64_t size = psdBe32(length);
    // Checked before moving, because seeking beyond the end can succeed on a file device and would
    // hide a truncated section.
    if (!Zelk::Image::deviceCanHold(device, size))
        return false;
    // A sequential device cannot seek, so there the bytes are read and dropped instead.
    if (!device->isSequential())
        return device->seek(device->pos() + qint64(size));
    return device->skip(qint64(size)) == qint64(size);
}

// PackBits: a header n in [0, 127] copies n + 1 bytes, n in [-127, -1] repeats the next byte
// 1 - n times, -128 is nothing. The row must come out exactly `row.size()` bytes long.
bool psdUnpackBits(const std::vector<unsigned char>& packed, std::vector<unsigned char>& row)
{
    size_t in = 0, out = 0;
    while (in < packed.size() && out < row.size()) {
        // The signed cast separates the two kinds of run: 0xFE becomes -2, which repeats the next
        // byte three times, while 0x02 copies three bytes.
        const int header = int8_t(packed[in++]);
        if (header >= 0) {
            const size_t n = size_t(header) + 1;
            // Both ends are tested before copying: a run may neither read past the packed bytes
            // nor write past the row.
            if (in + n > packed.size() || out + n > row.size())
                return false;
            std::memcpy(row.data() + out, packed.data() + in, n);
            in += n;
            out += n;
        } else if (header != -128) {
            const size_t n = size_t(1 - header);
            if (in >= packed.size() || out + n > row.size())
                return false;
            std::memset(row.data() + out, packed[in++], n);
            out += n;
        }
    }
    // Packed bytes left over once the row is full are ignored; input that runs out earlier fails
    // here.
    return out == row.size();
}

// Puts one channel's row (big-endian samples) into the surface's row.
void psdScatterRow(const std::vector<unsigned char>& row, unsigned bytes, unsigned channel, unsigned channels,
                unsigned char* target, uint32_t width)
{
    for (uint32_t x = 0; x < width; ++x) {
        const unsigned char* from = row.data() + size_t(x) * bytes;
        // The target is interleaved while the source holds one channel. For channel 1 of 3 at two
        // bytes a sample, pixel 2 goes to byte (2 * 3 + 1) * 2 = 14.
        unsigned char* to = target + (size_t(x) * channels + channel) * bytes;
        // Reversing the bytes turns each big-endian sample into a little-endian one; with single
        // bytes it is a plain copy.
        for (unsigned b = 0; b < bytes; ++b)
            to[b] = from[bytes - 1 - b];
    }
}

} // namespace

bool hasPSDSignature(QIODevice* device)
{
    if (!device || !device->isReadable())
        return false;
    // Peeking leaves the position alone, so readPSDFile can still read the header from its start.
    const QByteArray head = device->peek(6);
    return head.size() == 6 && head.startsWith("8BPS") && head[4] == 0 && (head[5] == 1 || head[5] == 2);
}

std::shared_ptr<Surface> readPSDFile(QIODevice* device, QString& reason)
{
    unsigned char header[26];
    if (!device || !psdReadExactly(device, header, sizeof header) || std::memcmp(header, "8BPS", 4) != 0) {
        reason = QStringLiteral("no PSD header");
        return {};
    }
    const uint32_t version = psdBe16(header + 4), channels = psdBe16(header + 12);
    const uint32_t height = psdBe32(header + 14), width = psdBe32(header + 18);
    const uint32_t depth = psdBe16(header + 22), mode = psdBe16(header + 24);
    if (version != 1) {
        reason = QStringLiteral("large-document (PSB) files are not read");
        return {};
    }
    if (!Zelk::Image::plausibleImageSize(width, height)) {
        reason = QString::fromStdString(Zelk::Image::Checks::sizeRefusal(width, height));
        return {};
    }
    if (width > kPSDMaxSide || height > kPSDMaxSide) {
        reason = QStringLiteral("the image size %1x%2 is over the PSD format's bound of %3 pixels a side")
                     .arg(width).arg(height).arg(kPSDMaxSide);
        return {};
    }
    // Zero marks a mode that is not read and is refused below together with unsupported depths.
    const unsigned colourChannels = mode == 1 ? 1 : mode == 3 ? 3 : 0;
    if (colourChannels == 0 || (depth != 8 && depth != 16 && depth != 32)) {
        reason = QStringLiteral("PSD colour mode %1 at %2 bits is not read (greyscale and RGB at 8, 16 or 32 bits are)")
                     .arg(mode)
                     .arg(depth);
        return {};
    }
    if (channels < colourChannels || channels > 56) {
        reason = QStringLiteral("PSD with %1 channels in colour mode %2").arg(channels).arg(mode);
        return {};
    }
    // The three sections are skipped in file order, and the short circuit stops at the first one
    // that fails.
    if (!psdSkipSection(device) || !psdSkipSection(device) || !psdSkipSection(device)) {
        reason = QStringLiteral("PSD section beyond the end of the file");
        return {};
    }
    unsigned char compressionBytes[2];
    if (!psdReadExactly(device, compressionBytes, 2) || psdBe16(compressionBytes) > 1) {
        reason = QStringLiteral("PSD merged image missing or compressed other than run-length");
        return {};
    }
    const bool packed = psdBe16(compressionBytes) == 1;
    // Takes at most one channel beyond the colours, as alpha: an RGB file with five channels uses
    // four, one with three uses three.
    const unsigned used = std::min(channels, colourChannels + 1);
    const unsigned bytes = depth / 8;
    // Widened to 64 bits before multiplying, so the size checks below work on the true byte count.
    const uint64_t rowBytes = uint64_t(width) * bytes;

    // The whole merged image must be in the file before the surface is allocated: raw rows
    // as they stand, packed rows through their byte counts, each at least what PackBits
    // needs for a row (2 bytes per 128), so nothing inflates more than 64 times.
    std::vector<uint32_t> counts;
    if (packed) {
        std::vector<unsigned char> table;
        // The table has an entry for each row of every stored channel, including channels that are
        // not used, and must be consumed whole for the device to reach the first row.
        const uint64_t rows = uint64_t(channels) * height;
        if (!Zelk::Image::deviceCanHold(device, rows * 2)) {
            reason = QStringLiteral("PSD row table beyond the end of the file");
            return {};
        }
        table.resize(size_t(rows) * 2);
        if (!psdReadExactly(device, table.data(), table.size())) {
            reason = QStringLiteral("PSD row table beyond the end of the file");
            return {};
        }
        uint64_t total = 0;
        counts.resize(size_t(rows));
        for (size_t i = 0; i < counts.size(); ++i) {
            counts[i] = psdBe16(table.data() + 2 * i);
            // Rounds up to whole runs of 128 bytes: a row of 300 bytes needs three runs, so a
            // count below 6 is refused.
            if (counts[i] < (rowBytes + 127) / 128 * 2) {
                reason = QStringLiteral("PSD row shorter than its pixels can be packed");
                return {};
            }
            total += counts[i];
        }
        // The sum covers unused channels too, so a file cut anywhere in its packed rows is
        // refused, even beyond the last row that is decoded.
        if (!Zelk::Image::deviceCanHold(device, total)) {
            reason = QStringLiteral("PSD rows beyond the end of the file");
            return {};
        }
    } else if (!Zelk::Image::deviceCanHold(device, rowBytes * height * used)) {
        reason = QStringLiteral("PSD pixels beyond the end of the file");
        return {};
    }

    const SurfaceFormat component = depth == 8 ? PF_LUM8 : depth == 16 ? PF_LUM16 : PF_LUM32F;
    SurfaceDesc desc(width, height, makeFormat(component, used));
    desc.alphaFormat = used > colourChannels ? AF_STRAIGHT : AF_OPAQUE;
    std::shared_ptr<Surface> surface = makeSharedSurface(Surface(desc, 64));
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
    std::vector<unsigned char> packedRow;
    // Channels are stored one after another, so those past the used ones simply stay unread at the
    // end.
    for (unsigned channel = 0; channel < used; ++channel) {
        for (uint32_t y = 0; y < height; ++y) {
            bool ok;
            if (packed) {
                // Counts run channel by channel, like the rows: at a height of 100, row 5 of
                // channel 1 has entry 105.
                packedRow.resize(counts[size_t(channel) * height + y]);
                ok = psdReadExactly(device, packedRow.data(), packedRow.size()) && psdUnpackBits(packedRow, row);
            } else {
                ok = psdReadExactly(device, row.data(), row.size());
            }
            // One bad row gives up the whole image; the partly filled surface is released on
            // return.
            if (!ok) {
                reason = QStringLiteral("damaged PSD row %1 of channel %2").arg(y).arg(channel);
                return {};
            }
            psdScatterRow(row, bytes, channel, used, surface->row(y), width);
        }
    }
    return surface;
}
