/*
 * Writes a grayscale Targa file through FreeImage's I/O callbacks: an 18-byte header, the
 * scanlines, then a 26-byte footer. The save flags choose between raw rows and run-length packets,
 * and the image type in the header must agree with that choice. For packets, each scanline is
 * encoded into a buffer of its own and handed over in one write.
 */
#include "image/tga/TGAGrayscaleCodec.h"

#include "image/freeimage/FreeImageLibrary.h"

#include <cstring>
#include <vector>

namespace Zelk::Image::Plugins {

using Codec::freeImage;

namespace {

constexpr unsigned kMaxPacket = 128;

// Stores the low byte first, as Targa requires on any host: 640 becomes 80 02 in hex.
void put16(unsigned char* p, unsigned v)
{
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

// Encodes one scanline of pixels of s bytes into packets of at most 128 pixels.
std::vector<uint8_t> encodeScanline(const uint8_t* line, unsigned width, unsigned s)
{
    std::vector<uint8_t> out;
    const auto pixel = [&](unsigned x) { return line + size_t(x) * s; };
    // Pixel sizes outside 1 to 4 bytes never compare equal, so such a line is written as literals
    // only.
    const auto same = [&](unsigned a, unsigned b) { return s >= 1 && s <= 4 && std::memcmp(pixel(a), pixel(b), s) == 0; };
    std::vector<unsigned> literals;
    bool inRun = false;
    // runCount counts the pixels found equal to their right neighbour. The pixel that ends a run
    // has no such match, hence the + 1 where a run is closed. For A A A B the count reaches 2, a
    // packet for 3 pixels is written (0x82, A), and B follows as a literal (0x00, B).
    unsigned runStart = 0, runCount = 0;
    const auto emitLiterals = [&] {
        if (literals.empty())
            return;
        // The packet's first byte holds the pixel count less one, with the top bit clear for
        // literals and set for a run; 128 pixels are the most that seven bits can express.
        out.push_back(uint8_t(literals.size() - 1));
        for (unsigned x : literals)
            out.insert(out.end(), pixel(x), pixel(x) + s);
        literals.clear();
    };
    const auto emitRun = [&](unsigned covered) {
        out.push_back(uint8_t(0x80 | (covered - 1)));
        out.insert(out.end(), pixel(runStart), pixel(runStart) + s);
        inRun = false;
    };
    for (unsigned x = 0; x < width; ++x) {
        const bool last = x + 1 == width;
        // The last pixel has no right neighbour to compare with, so it closes whatever is open.
        if (last) {
            if (inRun)
                emitRun(runCount + 1);
            else {
                literals.push_back(x);
                emitLiterals();
            }
            break;
        }
        const bool equal = same(x, x + 1);
        if (equal && !inRun) {
            // Pending literals go out before the run starts, to keep the pixels in order.
            emitLiterals();
            inRun = true;
            runStart = x;
            runCount = 1;
        } else if (equal) {
            ++runCount;
        } else if (inRun) {
            emitRun(runCount + 1);
            continue;
        } else {
            literals.push_back(x);
        }
        if (inRun && runCount == kMaxPacket) {
            // Here x is itself the 128th pixel of the run, so nothing is added, and the next pixel
            // starts afresh.
            emitRun(kMaxPacket);
        } else if (!inRun && literals.size() == kMaxPacket) {
            emitLiterals();
        }
    }
    return out;
}

} // namespace

FREE_IMAGE_TYPE TGAGrayscaleCodec::imageType(const std::shared_ptr<Surfaces::Surface>&) const
{
    return FIT_BITMAP;
}

Surfaces::SurfaceFormat TGAGrayscaleCodec::surfaceFormat(const std::shared_ptr<Surfaces::Surface>&) const
{
    return Surfaces::PF_LUM8;
}

void writeRleScanlines(FIBITMAP* bitmap, FreeImageIO* io, fi_handle handle)
{
    const unsigned width = freeImage().GetWidth(bitmap);
    const unsigned s = freeImage().GetBPP(bitmap) / 8;
    for (unsigned y = 0; y < freeImage().GetHeight(bitmap); ++y) {
        // Encoding line by line means that no packet crosses from one row into the next.
        std::vector<uint8_t> packets = encodeScanline(freeImage().GetScanLine(bitmap, int(y)), width, s);
        io->write_proc(packets.data(), 1, unsigned(packets.size()), handle);
    }
}

BOOL TGAGrayscaleCodec::save(FreeImageIO* io, FIBITMAP* bitmap, fi_handle handle, int, int flags, void*)
{
    if (!bitmap || !handle)
        return FALSE;
    const unsigned width = freeImage().GetWidth(bitmap);
    const unsigned height = freeImage().GetHeight(bitmap);
    if (width > 0xFFFF || height > 0xFFFF)
        return FALSE; // the header cannot hold the size
    const unsigned bpp = freeImage().GetBPP(bitmap);
    const bool rle = (flags & TARGA_SAVE_RLE) != 0;

    unsigned char header[18] = {};
    // Image type 3 is raw grayscale, 11 its run-length form; it has to match the branch taken
    // below.
    header[2] = rle ? 11 : 3;
    put16(header + 12, width);
    put16(header + 14, height);
    header[16] = uint8_t(bpp);
    // The origin bits are clear, which puts the bottom row first. FreeImage numbers its scanlines
    // from the bottom too, so rows are written in plain order.
    header[17] = 8;
    io->write_proc(header, 18, 1, handle);

    if (rle) {
        writeRleScanlines(bitmap, io, handle);
    } else {
        const unsigned bytes = bpp / 8;
        std::vector<uint8_t> scratch(size_t(width) * 2);
        for (unsigned y = 0; y < height; ++y) {
            uint8_t* line = freeImage().GetScanLine(bitmap, int(y));
            if (bytes == 2) {
                std::memcpy(scratch.data(), line, scratch.size());
                line = scratch.data();
            }
            io->write_proc(line, bytes, width, handle);
        }
    }

    // Eight zero bytes say that there is no extension or developer area. The 17 signature
    // characters follow, and the zero left in byte 25 ends them.
    unsigned char footer[26] = {};
    std::memcpy(footer + 8, "TRUEVISION-XFILE.", 17);
    io->write_proc(footer, 26, 1, handle);
    return TRUE;
}

} // namespace Zelk::Image::Plugins
