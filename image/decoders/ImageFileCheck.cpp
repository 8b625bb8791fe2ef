/*
 * Judges from an image file's first bytes whether a decoder may be given it, without decoding
 * pixels. checkImageFile picks the check for the kind and hands it a bounds-aware reader over the
 * head together with the size of the whole file. The checks look for a known layout, a plausible
 * size and, where the format allows it, enough bytes in the file for the pixels it declares,
 * because decoders allocate by the declared size. A check answers with the reason for refusal or
 * with nothing, and the declared size goes out only on success. kindFromSignature guesses the kind
 * beforehand from the leading bytes.
 */
#include "image/decoders/ImageFileCheck.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace Zelk::Image::Checks {

namespace {

bool oneOf(uint32_t value, std::initializer_list<uint32_t> allowed)
{
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}


// Samples per pixel by PNG colour type, to be multiplied by the bit depth. A palette pixel is one
// index, so it counts as 1.
uint32_t pngChannels(uint32_t colourType)
{
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1; // grey, palette
    }
}

// The bytes of the filtered rows (one filter byte per row) that the image data inflates to;
// an interlaced image has a row set for each of its seven passes.
uint64_t pngFilteredBytes(uint64_t width, uint64_t height, uint64_t bitsPerPixel, bool interlaced)
{
    // A row is its filter byte and its pixels rounded up to whole bytes: 10 pixels of 1 bit take 1
    // + 2 = 3. An empty pass has no rows, hence no filter bytes either.
    const auto rows = [&](uint64_t w, uint64_t h) { return w && h ? h * (1 + (w * bitsPerPixel + 7) / 8) : 0; };
    if (!interlaced)
        return rows(width, height);
    // For each pass the first column, first row, column step and row step.
    static const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t bytes = 0;
    // Small images leave passes empty, and the comparisons keep the unsigned subtractions from
    // wrapping. At width 5 the second pass starts at column 4 and has (5 - 4 + 7) / 8 = 1 pixel a
    // row; at width 4 it has none.
    for (const auto& [x0, y0, dx, dy] : passes)
        bytes += rows(width > x0 ? (width - x0 + dx - 1) / dx : 0, height > y0 ? (height - y0 + dy - 1) / dy : 0);
    return bytes;
}

std::optional<std::string> checkPng(const HeadReader& r, uint64_t fileSize, DeclaredSize& declared)
{
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The 33 bytes are the signature and the whole first chunk: length, type, 13 bytes of data and
    // checksum. The fixed offsets below hold because that chunk must be IHDR.
    if (!r.has(0, 33) || std::memcmp(r.at(0), signature, 8) != 0 || r.be32(8) != 13 ||
        std::memcmp(r.at(12), "IHDR", 4) != 0)
        return "no PNG header";
    const uint32_t width = r.be32(16), height = r.be32(20), depth = r.u8(24), colour = r.u8(25);
    // Noted before the tests; checkImageFile passes it on only if they all succeed.
    declared = {width, height};
    if (!plausibleDimensions(width, height))
        return sizeRefusal(width, height);
    // Grey may have 1 to 16 bits and palette indices at most 8; the types of several channels have
    // 8 or 16.
    const bool valid = (colour == 0 && oneOf(depth, {1, 2, 4, 8, 16})) || (colour == 3 && oneOf(depth, {1, 2, 4, 8})) ||
                       (oneOf(colour, {2, 4, 6}) && oneOf(depth, {8, 16}));
    // Bytes 26 and 27 are the compression and filter methods, of which PNG defines only 0. Byte 28
    // is the interlacing, 0 or 1.
    if (!valid || r.u8(26) != 0 || r.u8(27) != 0 || r.u8(28) > 1)
        return "PNG header with an unknown pixel layout";
    // Deflate reproduces at most 1032 bytes from one byte of its stream (a 258-byte match
    // in two bits), so a file smaller than its filtered rows / 1032 cannot hold the image:
    // the decoders would still allocate the whole declared image first.
    if (pngFilteredBytes(width, height, depth * pngChannels(colour), r.u8(28) == 1) > fileSize * 1032)
        return "PNG image data too short for " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
    // libpng allocates a chunk's declared length before reading it: every chunk whose header
    // lies in the head must end inside the file.
    for (uint64_t at = 33; r.has(at, 8);) {
        // Length, type and checksum take 12 bytes around the data: a chunk at 33 with 100 bytes of
        // data is followed by one at 145. The sums are of 64 bits, so a huge length cannot wrap
        // round to a small position.
        const uint64_t length = r.be32(at);
        if (length > 0x7FFFFFFF || at + 12 + length > fileSize)
            return "PNG chunk of " + std::to_string(length) + " bytes beyond the end of the file";
        // Nothing after the end chunk is judged. The walk also stops, without refusing, where the
        // head runs out.
        if (std::memcmp(r.at(at + 4), "IEND", 4) == 0)
            break;
        at += 12 + length;
    }
    return std::nullopt;
}

// The first image directory: size, samples and bits per sample.
std::optional<std::string> checkTiff(const HeadReader& r, uint64_t fileSize, DeclaredSize& declared)
{
    if (!r.has(0, 8))
        return "no TIFF header";
    // The first letter gives the byte order of every number that follows, so the two readers below
    // are used throughout.
    const bool little = r.u8(0) == 'I';
    auto u16 = [&](std::size_t at) { return little ? r.le16(at) : r.be16(at); };
    auto u32 = [&](std::size_t at) { return little ? r.le32(at) : r.be32(at); };
    // Both letters must agree, and 42 must read right in that order. BigTIFF carries 43 and is
    // refused here.
    if (!((little && r.u8(1) == 'I') || (r.u8(0) == 'M' && r.u8(1) == 'M')) || u16(2) != 42)
        return "no TIFF header";
    const uint32_t directory = u32(4);
    if (!r.has(directory, 2))
        return "TIFF directory beyond the file's head";
    const uint32_t entries = u16(directory);
    // An entry takes 12 bytes: tag, type, count and a field of four bytes for the value or its
    // offset. The whole directory must lie in the head, so the loops below can read entries
    // without further tests.
    if (entries == 0 || !r.has(directory + 2, std::size_t(entries) * 12))
        return "TIFF directory beyond the file's head";
    // What holds when a tag is absent: one sample of one bit, uncompressed. Width and height have
    // no default, and their 0 is refused.
    uint64_t width = 0, height = 0, samples = 1, compression = 1;
    uint32_t bitsType = 0, bitsCount = 0, bitsValue = 1;
    for (uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + std::size_t(i) * 12;
        const uint32_t tag = u16(entry), type = u16(entry + 2), count = u32(entry + 4);
        // A short fills the first two bytes of the four. Read as 32 bits in big-endian order, 00
        // 08 00 00 would be 524288 instead of 8.
        const uint32_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
        switch (tag) {
        case 256: width = value; break;
        case 257: height = value; break;
        case 258: bitsType = type; bitsCount = count; bitsValue = value; break;
        case 259: compression = value; break;
        case 277: samples = value; break;
        default: break;
        }
    }
    declared = {width, height};
    if (!plausibleDimensions(width, height))
        return sizeRefusal(width, height);
    if (samples < 1 || samples > 4)
        return "TIFF image with " + std::to_string(samples) + " samples per pixel";
    if (bitsCount != 0) {
        // Type 3 is a short, and there must be one for each sample.
        if (bitsType != 3 || bitsCount != samples)
            return "TIFF bits per sample do not match its samples";
        // Up to two shorts stand in the entry itself, more behind an offset.
        std::size_t values = 0;
        for (uint32_t i = 0; i < entries && !values; ++i) {
            const std::size_t entry = directory + 2 + std::size_t(i) * 12;
            if (u16(entry) == 258)
                values = bitsCount <= 2 ? entry + 8 : u32(entry + 8);
        }
        if (!r.has(values, std::size_t(bitsCount) * 2))
            return "TIFF bits per sample beyond the file's head";
        // All samples must have the size of the first, so that one number can stand for them in
        // the tests below.
        bitsValue = u16(values);
        for (uint32_t s = 1; s < bitsCount; ++s)
            if (u16(values + 2 * s) != bitsValue)
                return "TIFF samples of different sizes";
    }
    if (!oneOf(bitsValue, {1, 2, 4, 8, 16, 32, 64}))
        return "TIFF samples of " + std::to_string(bitsValue) + " bits";
    // Only uncompressed data has a size known from the header: 100x100 pixels of 3 samples of 8
    // bits need 30000 bytes. The bounds tested above keep the product well inside 64 bits.
    if (compression == 1 && width * height * samples * bitsValue / 8 > fileSize)
        return "TIFF pixels beyond the end of the file";
    return std::nullopt;
}

// Radiance RGBE: text header, an empty line, "-Y <height> +X <width>", run-length scan lines.
std::optional<std::string> checkHdr(const HeadReader& r, uint64_t fileSize, DeclaredSize& declared)
{
    if (!r.has(0, 2) || r.u8(0) != '#' || r.u8(1) != '?')
        return "no Radiance header";
    const char* text = reinterpret_cast<const char*>(r.at(0));
    // The header and the resolution line must both end within this many bytes, which bounds the
    // search.
    const std::size_t limit = std::min<std::size_t>(r.size(), 65536);
    const char* end = text + limit;
    const char* blank = nullptr;
    // Looks for the first empty line; blank then points behind it, where the resolution line
    // begins.
    for (const char* p = text; p + 1 < end; ++p)
        if (p[0] == '\n' && p[1] == '\n') {
            blank = p + 2;
            break;
        }
    if (!blank)
        return "Radiance header without its end";
    const std::string header(text, blank);
    // A header that names no format is accepted. Otherwise the 22 characters from "FORMAT=" on
    // must be one of the two known.
    const std::size_t format = header.find("FORMAT=");
    if (format != std::string::npos && header.compare(format, 22, "FORMAT=32-bit_rle_rgbe") != 0 &&
        header.compare(format, 22, "FORMAT=32-bit_rle_xyze") != 0)
        return "Radiance file of an unknown pixel format";
    const char* newline = static_cast<const char*>(std::memchr(blank, '\n', std::size_t(end - blank)));
    if (!newline)
        return "Radiance file without its resolution line";
    const std::string line(blank, newline);
    unsigned long long height = 0, width = 0;
    std::size_t used = 0;
    if (line.rfind("-Y ", 0) != 0)
        return "Radiance resolution other than -Y +X";
    // stoull throws when it finds no digits or the number is too large; both become a refusal here
    // instead of leaving the function.
    try {
        // used tells how many characters the number took. In "-Y 480 +X 640" it is 3, and the rest
        // starts at " +X 640".
        height = std::stoull(line.substr(3), &used);
        const std::string rest = line.substr(3 + used);
        if (rest.rfind(" +X ", 0) != 0)
            return "Radiance resolution other than -Y +X";
        width = std::stoull(rest.substr(4));
    } catch (...) {
        return "unreadable Radiance resolution";
    }
    declared = {width, height};
    if (!plausibleDimensions(width, height))
        return sizeRefusal(width, height);
    // A run stores at most 127 equal bytes in 2.
    const uint64_t pixelsAt = uint64_t(newline + 1 - text);
    // A pixel has 4 bytes, and 127 from 2 is rounded up to 64 for 1: 640x480 needs 1228800 / 64 =
    // 19200 bytes of file. The first test keeps the subtraction from wrapping.
    if (pixelsAt >= fileSize || width * height * 4 > (fileSize - pixelsAt) * 64)
        return "Radiance pixels beyond what the file can hold";
    return std::nullopt;
}

std::optional<std::string> checkBmp(const HeadReader& r, uint64_t fileSize, DeclaredSize& declared)
{
    // The 14 bytes of the file header and the 12 of the smallest info header.
    if (!r.has(0, 26) || r.u8(0) != 'B' || r.u8(1) != 'M')
        return "no BMP header";
    const uint32_t dataOffset = r.le32(10), infoSize = r.le32(14);
    uint64_t width = 0, height = 0;
    uint32_t planes = 0, bits = 0, compression = 0, colours = 0;
    // The 12-byte header has sizes of 16 bits and no fields for compression or colours, which stay
    // 0.
    if (infoSize == 12) {
        width = r.le16(18);
        height = r.le16(20);
        planes = r.le16(22);
        bits = r.le16(24);
    } else if (oneOf(infoSize, {40, 52, 56, 64, 108, 124}) && r.has(0, 14 + 40)) {
        // A negative height means rows stored from the top, so -480 counts as 480; it is widened
        // before the sign changes because the lowest 32-bit value has no positive twin. A negative
        // width becomes 0 and is refused.
        const int32_t w = int32_t(r.le32(18)), h = int32_t(r.le32(22));
        width = w < 0 ? 0 : uint64_t(w);
        height = h < 0 ? uint64_t(-int64_t(h)) : uint64_t(h);
        planes = r.le16(26);
        bits = r.le16(28);
        compression = r.le32(30);
        colours = r.le32(46);
    } else {
        return "BMP info header of an unknown size";
    }
    // The readers take the masks from the info header, or after a 40-byte one.
    if (!r.has(0, 14 + infoSize + (infoSize == 40 && compression == 3 ? 12 : 0)))
        return "BMP header beyond the end of the file";
    declared = {width, height};
    if (!plausibleDimensions(width, height))
        return sizeRefusal(width, height);
    if (planes != 1 || !oneOf(bits, {1, 4, 8, 16, 24, 32}))
        return "BMP with " + std::to_string(bits) + " bits per pixel";
    // Uncompressed, runs of 8 or 4 bits with pixels of that same depth, or bit fields of 16 or 32
    // bits.
    const bool known = compression == 0 || (compression == 1 && bits == 8) || (compression == 2 && bits == 4) ||
                       (compression == 3 && (bits == 16 || bits == 32));
    if (!known)
        return "BMP of an unknown compression";
    // At 4 bits at most 16 colours. A count of 0, by which BMP means the full palette, passes.
    if (bits <= 8 && colours > (1u << bits))
        return "BMP palette larger than its pixels can index";
    // Must come before pixelBytes is worked out, which would wrap for an offset past the end.
    if (dataOffset >= fileSize)
        return "BMP pixels beyond the end of the file";
    // Stored rows (bit fields too) must lie in the file; a two-byte run gives at most 255
    // pixels, so runs shorter than the declared pixels / 127.5 cannot cover the image the
    // decoders allocate first.
    const uint64_t stride = (width * bits + 31) / 32 * 4;
    const uint64_t pixelBytes = fileSize - dataOffset;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, so 271 / 32 = 8 words, 32
    // bytes.
    if ((compression == 0 || compression == 3) && stride * height > pixelBytes)
        return "BMP pixels beyond the end of the file";
    // Dividing first counts whole runs only: 1000 bytes are 500 runs, at most 127500 pixels.
    if ((compression == 1 || compression == 2) && width * height > pixelBytes / 2 * 255)
        return "BMP runs of " + std::to_string(pixelBytes) + " bytes cannot hold " + std::to_string(width) + "x" +
               std::to_string(height) + " pixels";
    return std::nullopt;
}

// Targa has no leading signature, so kindFromSignature does not answer with it and the caller has
// to name the kind. The consistency of the fields is all there is to go by.
std::optional<std::string> checkTarga(const HeadReader& r, uint64_t fileSize, DeclaredSize& declared)
{
    if (!r.has(0, 18))
        return "no Targa header";
    const uint32_t idLength = r.u8(0), mapType = r.u8(1), type = r.u8(2);
    const uint32_t mapFirst = r.le16(3), mapLength = r.le16(5), mapDepth = r.u8(7);
    const uint64_t width = r.le16(12), height = r.le16(14);
    const uint32_t depth = r.u8(16), alphaBits = r.u8(17) & 0x0F;
    if (mapType > 1 || !oneOf(type, {1, 2, 3, 9, 10, 11}))
        return "Targa file of an unknown image type";
    declared = {width, height};
    if (!plausibleDimensions(width, height))
        return sizeRefusal(width, height);
    // Types 9 to 11 are the run-length forms of 1 to 3: mapped, true colour and grey.
    const bool mapped = type == 1 || type == 9;
    const bool grey = type == 3 || type == 11;
    // The pixels are indices of 8 bits, so the map must exist and end at entry 256 at the latest.
    if (mapped && (mapType != 1 || depth != 8 || mapFirst + mapLength > 256))
        return "Targa colour map that its pixels cannot index";
    if (mapType == 1 && !oneOf(mapDepth, {15, 16, 24, 32}))
        return "Targa colour map of " + std::to_string(mapDepth) + " bits";
    if ((grey && depth != 8) || (!mapped && !grey && !oneOf(depth, {15, 16, 24, 32})) || alphaBits > 8)
        return "Targa pixels of " + std::to_string(depth) + " bits";
    // Entries take whole bytes: one of 15 bits takes 2. A map is skipped even if the pixels do not
    // use it.
    const uint64_t mapBytes = mapType == 1 ? uint64_t(mapLength) * ((mapDepth + 7) / 8) : 0;
    const uint64_t pixelsAt = 18 + idLength + mapBytes;
    // Also keeps the subtraction below from wrapping.
    if (pixelsAt >= fileSize)
        return "Targa pixels beyond the end of the file";
    const uint64_t pixelBytes = (depth + 7) / 8;
    const uint64_t pixels = width * height;
    if (type < 9)
        return pixels * pixelBytes > fileSize - pixelsAt
                   ? std::optional<std::string>("Targa pixels beyond what the file can hold")
                   : std::nullopt;
    // Run-length packets: a header byte, then one pixel repeated or up to 128 pixels as stored.
    // Their pixels must make up the image exactly, within the file; a file longer than the head
    // cannot be walked.
    uint64_t at = pixelsAt, count = 0;
    while (count < pixels) {
        if (!r.has(at, 1))
            return at < fileSize ? "Targa packets beyond the bytes that can be checked"
                                 : "Targa packets end before the image is complete";
        const uint32_t packet = r.u8(at);
        // The low seven bits are the pixel count less one, the top bit marks a run. At 3 bytes a
        // pixel, 0x83 gives 4 pixels from 1 + 3 bytes, and 0x03 gives 4 pixels from 1 + 12.
        const uint64_t repeat = (packet & 0x7F) + 1;
        at += 1 + ((packet & 0x80) ? 1 : repeat) * pixelBytes;
        count += repeat;
        // The walk reads only packet headers, so a last packet whose pixels are cut off is noticed
        // by the position alone.
        if (at > fileSize)
            return "Targa packet beyond the end of the file";
    }
    // The last packet may overshoot: two runs of 8 pixels do not fit an image of 10.
    if (count > pixels)
        return "Targa packet beyond the end of the image";
    return std::nullopt;
}

// The logical screen, and the first image's place in it, its code size and the pixels the
// file can hold.
std::optional<std::string> checkGif(const HeadReader& r, uint64_t fileSize, DeclaredSize& declared)
{
    if (!r.has(0, 13) || (std::memcmp(r.at(0), "GIF87a", 6) != 0 && std::memcmp(r.at(0), "GIF89a", 6) != 0))
        return "no GIF header";
    const uint64_t width = r.le16(6), height = r.le16(8);
    declared = {width, height};
    if (!plausibleDimensions(width, height))
        return sizeRefusal(width, height);
    const uint32_t flags = r.u8(10);
    // The global colour table, if the top bit of the flags is set, has 2 << n entries of 3 bytes:
    // for n = 7 that is 768 bytes.
    std::size_t at = 13 + ((flags & 0x80) ? 3 * (std::size_t(2) << (flags & 7)) : 0);
    while (r.has(at, 1)) {
        const uint32_t block = r.u8(at);
        if (block == 0x21) {
            // Steps over the introducer and label, then over each sub-block with its length byte,
            // 5 bytes for a length of 4, and at last over the empty one that ends the run.
            at += 2;
            while (r.has(at, 1) && r.u8(at) != 0)
                at += 1 + r.u8(at);
            ++at;
            continue;
        }
        // A trailer, an unknown block or a descriptor cut off by the end of the head all end the
        // search, and the file counts as having no image.
        if (block != 0x2C || !r.has(at, 10))
            break;
        const uint64_t left = r.le16(at + 1), top = r.le16(at + 3), w = r.le16(at + 5), h = r.le16(at + 7);
        // The sums are of 64 bits, so a place near 65535 does not wrap back into the screen.
        if (w == 0 || h == 0 || left + w > width || top + h > height)
            return "GIF image outside its logical screen";
        const uint32_t local = r.u8(at + 9);
        // Ten bytes with the introducer, then the local table if there is one. The position is now
        // at the LZW code size, which GIF allows from 2 to 8.
        at += 10 + ((local & 0x80) ? 3 * (std::size_t(2) << (local & 7)) : 0);
        if (!r.has(at, 1) || r.u8(at) < 2 || r.u8(at) > 8)
            return "GIF image with an invalid code size";
        // An LZW code takes at least 3 bits and stands for at most 4096 pixels (its table's
        // size): the decoders allocate the whole image before they find the data cut.
        if (w * h > fileSize * 8 / 3 * 4096)
            return "GIF image data too short for " + std::to_string(w) + "x" + std::to_string(h) + " pixels";
        return std::nullopt;
    }
    return "GIF file without an image";
}

// Looks at the container only and takes no size from it, so a caller who asks for the declared
// size gets the default DeclaredSize.
std::optional<std::string> checkWebP(const HeadReader& r, uint64_t fileSize)
{
    if (!r.has(0, 16) || std::memcmp(r.at(0), "RIFF", 4) != 0 || std::memcmp(r.at(8), "WEBP", 4) != 0)
        return "no WebP header";
    // The RIFF size leaves out its own first 8 bytes. One byte too many is let through: a file of
    // 100 bytes may state 93, but not 94.
    if (uint64_t(r.le32(4)) + 8 > fileSize + 1)
        return "WebP container larger than the file";
    return std::nullopt;
}

// Only what our own DDS codec leaves to FreeImage: block-compressed DXT1 to DXT5, 16 to 32 bits.
std::optional<std::string> checkDds(const HeadReader& r, uint64_t fileSize, DeclaredSize& declared)
{
    // 4 bytes of magic and a header that states its own size, 124; the pixel format inside it
    // states 32.
    if (!r.has(0, 128) || std::memcmp(r.at(0), "DDS ", 4) != 0 || r.le32(4) != 124 || r.le32(76) != 32)
        return "no DDS header";
    const uint64_t height = r.le32(12), width = r.le32(16);
    declared = {width, height};
    if (!plausibleDimensions(width, height))
        return sizeRefusal(width, height);
    uint64_t bytes = 0;
    // Flag 4 says that a four-character code names the compression; without it the bit count
    // describes plain pixels.
    if (r.le32(80) & 4) {
        const std::string fourCC(reinterpret_cast<const char*>(r.at(84)), 4);
        // Blocks cover 4x4 pixels, with partial ones counted whole: 10x5 pixels take 3 * 2 = 6
        // blocks, 48 bytes as DXT1 and 96 as DXT5.
        const uint64_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
        if (fourCC == "DXT1")
            bytes = blocks * 8;
        else if (fourCC == "DXT2" || fourCC == "DXT3" || fourCC == "DXT4" || fourCC == "DXT5")
            bytes = blocks * 16;
        else
            return "DDS file of an unknown compression";
    } else {
        const uint32_t bits = r.le32(88);
        if (!oneOf(bits, {16, 24, 32}))
            return "DDS pixels of " + std::to_string(bits) + " bits";
        bytes = width * height * bits / 8;
    }
    // Only the top level is counted, not smaller ones behind it. The reader holds no more than the
    // file, so having 128 bytes means that this cannot wrap.
    if (bytes > fileSize - 128)
        return "DDS pixels beyond the end of the file";
    return std::nullopt;
}

} // namespace

ImageFileKind kindFromSignature(const unsigned char* head, std::size_t headSize)
{
    // A head too short for the signature at that offset does not match, and no byte past it is
    // read.
    const auto starts = [&](std::initializer_list<unsigned char> signature, std::size_t at = 0) {
        return headSize >= at + signature.size() && std::equal(signature.begin(), signature.end(), head + at);
    };
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
        return ImageFileKind::Png;
    if (starts({0xFF, 0xD8}))
        return ImageFileKind::Jpeg;
    if (starts({'I', 'I', 0x2A, 0x00}) || starts({'M', 'M', 0x00, 0x2A}))
        return ImageFileKind::Tiff;
    if (starts({0x76, 0x2F, 0x31, 0x01}))
        return ImageFileKind::Exr;
    if (starts({'#', '?'}))
        return ImageFileKind::Hdr;
    if (starts({'B', 'M'}))
        return ImageFileKind::Bmp;
    // The version is left open here; checkGif accepts only 87a and 89a.
    if (starts({'G', 'I', 'F', '8'}))
        return ImageFileKind::Gif;
    // RIFF also wraps other kinds of file, so the form type at byte 8 has to match too.
    if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8))
        return ImageFileKind::WebP;
    if (starts({'D', 'D', 'S', ' '}))
        return ImageFileKind::Dds;
    return ImageFileKind::Unknown;
}

// Meant for sizes that plausibleDimensions has refused. The last return blames the pixel count
// because the other reasons have been ruled out by then.
std::string sizeRefusal(uint64_t width, uint64_t height)
{
    const std::string size = "the image size " + std::to_string(width) + "x" + std::to_string(height);
    if (width == 0 || height == 0)
        return size + " holds no pixel";
    if (width > kMaxCheckedDimension || height > kMaxCheckedDimension)
        return size + " is over the bound of " + std::to_string(kMaxCheckedDimension) + " pixels a side";
    return size + " is over the bound of " + std::to_string(kMaxCheckedPixels) + " pixels (16384x16384)";
}

// The sides are bounded before they are multiplied, and && stops at the first failure, so huge
// declared sizes never reach the product.
bool plausibleDimensions(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= kMaxCheckedDimension && height <= kMaxCheckedDimension &&
           width * height <= kMaxCheckedPixels;
}

// head points to headSize bytes from the start of the file, and fileSize is the length of all of
// it, which may be more. declared may be null and is left untouched when the file is refused.
std::optional<std::string> checkImageFile(ImageFileKind kind, const unsigned char* head, std::size_t headSize,
                                          uint64_t fileSize, DeclaredSize* declared)
{
    // Run-length Targa packets and JPEG scans are walked to the end, as far as the caller gave
    // bytes.
    const bool whole = kind == ImageFileKind::Targa || kind == ImageFileKind::Jpeg;
    // The other kinds are judged by a bounded head even if the caller has the whole file, so a
    // table further in counts as out of reach.
    const std::size_t bound = whole ? headSize : std::min(headSize, kImageHeadBytes);
    // Cut to the file's size as well. The checks rely on this where they subtract from fileSize
    // something they have just read.
    const HeadReader r(head, std::min<std::size_t>(bound, std::size_t(fileSize)));
    DeclaredSize size;
    // The lambda lets each case return its answer while the size is still handed out in one place
    // below.
    const std::optional<std::string> reason = [&]() -> std::optional<std::string> {
        switch (kind) {
        case ImageFileKind::Png: return checkPng(r, fileSize, size);
        case ImageFileKind::Jpeg: return checkJpegFile(r, fileSize, &size);
        case ImageFileKind::Tiff: return checkTiff(r, fileSize, size);
        case ImageFileKind::Exr: return checkExrFile(head, r.size(), fileSize, &size);
        case ImageFileKind::Hdr: return checkHdr(r, fileSize, size);
        case ImageFileKind::Bmp: return checkBmp(r, fileSize, size);
        case ImageFileKind::Targa: return checkTarga(r, fileSize, size);
        case ImageFileKind::Gif: return checkGif(r, fileSize, size);
        case ImageFileKind::WebP: return checkWebP(r, fileSize);
        case ImageFileKind::Dds: return checkDds(r, fileSize, size);
        // Leaves the switch for the refusal below, so a kind without a check is turned away
        // instead of passed.
        case ImageFileKind::Unknown: break;
        }
        return "a format whose decoder is not trusted with outside files";
    }();
    if (declared && !reason)
        *declared = size;
    return reason;
}

} // namespace Zelk::Image::Checks
