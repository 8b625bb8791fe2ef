#include "image/decoders/ImageFileCheck.h"

#include <algorithm>

namespace Zelk::Image::Checks {

namespace {

struct Frame
{
    uint32_t marker = 0;
    uint64_t width = 0, height = 0;
    uint64_t blocks = 0; // 8 x 8 blocks of all components, without the padding of MCUs
};

// Why the frame header at `at` (its marker and length read) may not be decoded; none when it may.
std::optional<std::string> parseFrame(const HeadReader& r, std::size_t at, uint32_t marker, Frame& f)
{
    const uint32_t length = r.be16(at + 2);
    if (length < 8 || !r.has(at + 4, 6))
        return "damaged JPEG frame header";
    f.marker = marker;
    f.height = r.be16(at + 5);
    f.width = r.be16(at + 7);
    if (!plausibleDimensions(f.width, f.height))
        return sizeRefusal(f.width, f.height);
    const uint32_t components = r.u8(at + 9);
    if ((components != 1 && components != 3 && components != 4) || length != 8 + 3 * components ||
        !r.has(at + 10, 3 * components))
        return "JPEG frame with " + std::to_string(components) + " components";
    uint32_t hMax = 1, vMax = 1;
    for (uint32_t c = 0; c < components; ++c) {
        hMax = std::max(hMax, r.u8(at + 11 + 3 * c) >> 4);
        vMax = std::max(vMax, r.u8(at + 11 + 3 * c) & 15);
    }
    for (uint32_t c = 0; c < components; ++c) {
        const uint64_t h = r.u8(at + 11 + 3 * c) >> 4, v = r.u8(at + 11 + 3 * c) & 15;
        const uint64_t w = (f.width * h + hMax - 1) / hMax, ht = (f.height * v + vMax - 1) / vMax;
        f.blocks += ((w + 7) / 8) * ((ht + 7) / 8);
    }
    return std::nullopt;
}

// The end of the entropy-coded data starting at `at`: the next marker that is neither a
// stuffed zero nor a restart; the end of the bytes when the data runs to it.
std::size_t entropyEnd(const HeadReader& r, std::size_t at)
{
    for (; r.has(at, 2); ++at)
        if (r.u8(at) == 0xFF && r.u8(at + 1) != 0 && (r.u8(at + 1) < 0xD0 || r.u8(at + 1) > 0xD7))
            return at;
    return r.size();
}

bool isFrameMarker(uint32_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace

std::optional<std::string> checkJpegFile(const HeadReader& r, uint64_t fileSize, DeclaredSize* declared)
{
    if (!r.has(0, 3) || r.u8(0) != 0xFF || r.u8(1) != 0xD8)
        return "no JPEG header";
    Frame frame;
    const auto passed = [&]() -> std::optional<std::string> {
        if (declared)
            *declared = {frame.width, frame.height};
        return std::nullopt;
    };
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
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if ((marker == 0xDA || marker == 0xD9) && !frame.marker)
            return "no JPEG frame header";
        if (marker == 0xD9) {
            // Huffman codes take at least one bit for each block's DC difference.
            const bool huffman = frame.marker >= 0xC0 && frame.marker <= 0xC2;
            if (huffman && entropyBytes * 8 < frame.blocks)
                return "JPEG scans of " + std::to_string(entropyBytes) + " bytes cannot hold " +
                       std::to_string(frame.width) + "x" + std::to_string(frame.height) + " pixels";
            return passed();
        }
        if (!r.has(at + 2, 2))
            break;
        if (r.be16(at + 2) < 2)
            return "damaged JPEG marker";
        if (isFrameMarker(marker) && !frame.marker)
            if (std::optional<std::string> reason = parseFrame(r, at, marker, frame))
                return reason;
        at += 2 + r.be16(at + 2);
        if (marker == 0xDA) {
            const std::size_t end = entropyEnd(r, at);
            entropyBytes += end > at ? end - at : 0;
            at = end;
        }
    }
    // A file longer than the bytes at hand is checked as far as they reach.
    if (r.size() < fileSize)
        return frame.marker ? passed() : "no JPEG frame header";
    return frame.marker ? "JPEG data ends before its end-of-image marker" : "no JPEG frame header";
}

} // namespace Zelk::Image::Checks
