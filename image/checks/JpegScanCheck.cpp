#include "image/checks/ImageFileCheck.h"

#include <algorithm>

namespace Zelk::Image::Checks {

namespace {

struct Frame
{
    uint32_t marker = 0;
    uint64_t width = 0, height = 0;
    uint64_t blocks = 0; // 8 x 8 blocks of all components, without the padding of MCUs
};

Frame parseFrame(const HeadReader& r, std::size_t at, uint32_t marker)
{
    Frame f;
    f.marker = marker;
    f.height = r.be16(at + 5);
    f.width = r.be16(at + 7);
    const uint32_t components = r.u8(at + 9);
    uint32_t hMax = 1, vMax = 1;
    for (uint32_t c = 0; c < components && r.has(at + 10 + 3 * c, 3); ++c) {
        hMax = std::max(hMax, r.u8(at + 11 + 3 * c) >> 4);
        vMax = std::max(vMax, r.u8(at + 11 + 3 * c) & 15);
    }
    for (uint32_t c = 0; c < components && r.has(at + 10 + 3 * c, 3); ++c) {
        const uint64_t h = r.u8(at + 11 + 3 * c) >> 4, v = r.u8(at + 11 + 3 * c) & 15;
        const uint64_t w = (f.width * h + hMax - 1) / hMax, ht = (f.height * v + vMax - 1) / vMax;
        f.blocks += ((w + 7) / 8) * ((ht + 7) / 8);
    }
    return f;
}

// The end of the entropy-coded data starting at `at`: the next marker that is neither a
// stuffed zero nor a restart; fileSize when the data runs to the end.
std::size_t entropyEnd(const HeadReader& r, std::size_t at)
{
    for (; r.has(at, 2); ++at)
        if (r.u8(at) == 0xFF && r.u8(at + 1) != 0 && (r.u8(at + 1) < 0xD0 || r.u8(at + 1) > 0xD7))
            return at;
    return r.size();
}

} // namespace

std::string checkJpegScans(const HeadReader& r)
{
    Frame frame;
    uint64_t entropyBytes = 0;
    std::size_t at = 2;
    while (r.has(at, 2)) {
        if (r.u8(at) != 0xFF)
            return "damaged JPEG marker";
        const uint32_t marker = r.u8(at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9) {
            // Huffman codes take at least one bit for each block's DC difference.
            const bool huffman = frame.marker >= 0xC0 && frame.marker <= 0xC2;
            if (huffman && entropyBytes * 8 < frame.blocks)
                return "JPEG scans of " + std::to_string(entropyBytes) + " bytes cannot hold " +
                       std::to_string(frame.width) + "x" + std::to_string(frame.height) + " pixels";
            return {};
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (!r.has(at + 2, 2) || r.be16(at + 2) < 2)
            break;
        const std::size_t next = at + 2 + r.be16(at + 2);
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame && !frame.marker && r.has(at, 10))
            frame = parseFrame(r, at, marker);
        at = next;
        if (marker == 0xDA) {
            const std::size_t end = entropyEnd(r, at);
            entropyBytes += end > at ? end - at : 0;
            at = end;
        }
    }
    return "JPEG data ends before its end-of-image marker";
}

} // namespace Zelk::Image::Checks
