/*
 * Parses the bytes of a measurement file in one forward pass over a shared read position.
 * parseMbsdf checks the first line, skips meta data lines until a block tag appears, then hands
 * the position to readPart, which decodes the binary block and leaves the position just past it.
 * Errors travel up as text, and an empty text means success.
 */
#include "platform/mdl_runtime/src/resources/MbsdfFile.h"

#include <cmath>
#include <cstring>

namespace mdlrt {
namespace {

constexpr std::string_view magic = "NVIDIA ARC MBSDF V1";
constexpr std::string_view reflectionTag = "MBSDF_DATA_REFLECTION=";
constexpr std::string_view plainReflectionTag = "MBSDF_DATA="; // the other name of a reflection block
constexpr std::string_view transmissionTag = "MBSDF_DATA_TRANSMISSION=";
constexpr std::size_t maxMetaLines = 10000;
// 4096 angles per axis are far finer than any measurement; the product is bounded by the file.
constexpr std::uint32_t maxResolution = 4096;

// Built byte by byte, lowest first, so the result depends neither on the host's byte order nor on
// the alignment of p. Bytes 01 02 00 00 give 513.
std::uint32_t readUint32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

// Reads one data block at `pos`; advances it.
std::string readPart(std::string_view bytes, std::size_t& pos, MbsdfPart& part)
{
    // The subtraction cannot wrap: the position never passes the end of the bytes.
    if (bytes.size() - pos < 12)
        return "truncated data block header";
    part.type = readUint32(bytes.data() + pos);
    part.resolutionTheta = readUint32(bytes.data() + pos + 4);
    part.resolutionPhi = readUint32(bytes.data() + pos + 8);
    pos += 12;
    if (part.type > 1)
        return "unknown data type " + std::to_string(part.type);
    if (part.resolutionTheta == 0 || part.resolutionPhi == 0 || part.resolutionTheta > maxResolution ||
        part.resolutionPhi > maxResolution)
        return "invalid resolution";
    // Widened to 64 bits first: at the limit of 4096 per axis an RGB block would count about 206
    // billion values, far beyond 32 bits.
    const std::uint64_t count = std::uint64_t(part.resolutionTheta) * part.resolutionTheta * part.resolutionPhi *
                                (part.type == 1 ? 3 : 1);
    // Dividing the remaining bytes avoids multiplying the count, and testing before the resize
    // keeps a forged resolution from causing a huge allocation.
    if (count > (bytes.size() - pos) / 4)
        return "data block larger than the file";
    part.values.resize(std::size_t(count));
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits = readUint32(bytes.data() + pos + 4 * i);
        float v;
        std::memcpy(&v, &bits, 4);
        // Measurements may dip below zero where they are noisy; only non-numbers are damage.
        if (!std::isfinite(v))
            return "invalid value in data block";
        part.values[i] = v;
    }
    pos += std::size_t(count) * 4;
    // Set last, so a block that fails halfway is never marked as present.
    part.present = true;
    return {};
}

} // namespace

std::string parseMbsdf(std::string_view bytes, MbsdfData& data)
{
    data = {};
    std::size_t pos = 0;
    auto nextLine = [&](std::string_view& line) {
        const std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos)
            return false;
        line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos = end + 1;
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line != magic)
        return "not an MBSDF file";
    bool afterBlock = false;
    for (std::size_t lines = 0;; ++lines) {
        // A last line without a line feed also ends the search, since nextLine accepts terminated
        // lines only.
        if (lines > maxMetaLines || !nextLine(line))
            return afterBlock ? "unexpected data after a data block" : "no data block";
        MbsdfPart* part = line == reflectionTag || line == plainReflectionTag ? &data.reflection
                          : line == transmissionTag                          ? &data.transmission
                                                                             : nullptr;
        if (!part && afterBlock)
            return "unexpected data after a data block";
        if (!part)
            continue;
        // Both reflection tags fill the same part, so a file using one of each is refused here.
        if (part->present)
            return "repeated data block";
        if (std::string error = readPart(bytes, pos, *part); !error.empty())
            return error;
        // Success is possible only when a block ends exactly at the end of the file.
        if (pos == bytes.size())
            return {};
        afterBlock = true;
    }
}

} // namespace mdlrt
