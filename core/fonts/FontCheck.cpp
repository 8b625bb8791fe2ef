#include "core/fonts/FontCheck.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace Zelk::Font {

namespace {

uint32_t bigEndian32(const uint8_t* at)
{
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

uint16_t bigEndian16(const uint8_t* at)
{
    return static_cast<uint16_t>((at[0] << 8) | at[1]);
}

// Reads of the font as offsets into its bytes, every one checked.
class FontBytes {
public:
    FontBytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool fits(uint64_t offset, uint64_t count) const { return offset <= size_ && count <= size_ - offset; }
    bool u8(uint64_t offset, uint32_t& value) const
    {
        if (!fits(offset, 1))
            return false;
        value = data_[offset];
        return true;
    }
    bool u16(uint64_t offset, uint32_t& value) const
    {
        if (!fits(offset, 2))
            return false;
        value = bigEndian16(data_ + offset);
        return true;
    }
    bool u32(uint64_t offset, uint32_t& value) const
    {
        if (!fits(offset, 4))
            return false;
        value = bigEndian32(data_ + offset);
        return true;
    }
    std::size_t size() const { return size_; }

private:
    const uint8_t* data_;
    std::size_t size_;
};

// The face's offset: the collection's entry for the index, or 0 for a single face.
bool faceOffset(const uint8_t* font, std::size_t bytes, uint32_t faceIndex, uint32_t& offset, std::string& error)
{
    if (bytes < 12) {
        error = "its font has only " + std::to_string(bytes) + " bytes";
        return false;
    }
    if (bytes > INT_MAX) {
        error = "its font has more than 2 GiB"; // the parser's offsets are ints
        return false;
    }
    const std::optional<uint32_t> found = fontFaceOffset(font, bytes, faceIndex);
    if (!found) {
        error = std::memcmp(font, "ttcf", 4) != 0 ? "its font has one face, not a face " + std::to_string(faceIndex)
                                                  : "its font collection has no face " + std::to_string(faceIndex);
        return false;
    }
    offset = *found;
    return true;
}

bool tablesFit(const uint8_t* font, std::size_t bytes, uint32_t offset, uint32_t faceIndex, std::string& error)
{
    const std::string past = " runs past its " + std::to_string(bytes) + " bytes";
    if (offset > bytes || bytes - offset < 12) {
        error = "its font's face " + std::to_string(faceIndex) + " starts past its " + std::to_string(bytes) + " bytes";
        return false;
    }
    const uint32_t tables = bigEndian16(font + offset + 4);
    if (std::size_t{tables} * 16 > bytes - offset - 12) {
        error = "its font's table directory" + past;
        return false;
    }
    // Tables the parser reads at fixed places when it opens the face, with the bytes it reads;
    // all of them must be there (without maxp the parser takes 65535 glyphs, without glyf it
    // reads CFF outlines, whose reader has no bounds). hmtx and loca are read per glyph.
    struct Read {
        const char* tag;
        uint64_t least;
        bool found = false;
    } reads[] = {{"head", 54}, {"maxp", 6}, {"hhea", 36}, {"cmap", 4}, {"hmtx", 0}, {"loca", 0}, {"glyf", 0}};
    for (uint32_t t = 0; t < tables; ++t) {
        const uint8_t* record = font + offset + 12 + 16 * std::size_t{t};
        const std::string tag(reinterpret_cast<const char*>(record), 4);
        const uint64_t start = bigEndian32(record + 8);
        const uint64_t length = bigEndian32(record + 12);
        bool tooShort = start + length > bytes;
        for (Read& read : reads)
            if (tag == read.tag) {
                tooShort = tooShort || length < read.least;
                read.found = true;
            }
        // The character map's encoding records.
        if (!tooShort && tag == "cmap")
            tooShort = 4 + 8 * uint64_t{bigEndian16(font + start + 2)} > length;
        if (tooShort) {
            error = "its font's table " + tag + past + " or is too short";
            return false;
        }
    }
    for (const Read& read : reads)
        if (!read.found) {
            error = std::string("its font has no ") + read.tag + " table" +
                    (std::strcmp(read.tag, "glyf") == 0 ? " (CFF outlines are not read)" : "");
            return false;
        }
    return true;
}

// What the parser reads of one glyph outline, as its reader walks it, and the range of the
// coordinates it makes of it: the parser stores them as 16-bit integers, and converting a
// compound glyph's transformed component to one is undefined outside that range.
class GlyphCheck {
public:
    GlyphCheck(const stbtt_fontinfo& info, const FontBytes& font)
        : info_(info), font_(font), state_(info.numGlyphs, 0), extents_(info.numGlyphs)
    {
    }

    bool glyphFits(int glyph)
    {
        if (glyph < 0 || glyph >= info_.numGlyphs)
            return true; // the parser treats these as empty
        if (state_[glyph] == done)
            return true;
        if (state_[glyph] == visiting)
            return false; // a compound glyph that contains itself
        state_[glyph] = visiting;
        const bool fits = outlineFits(glyph);
        state_[glyph] = done;
        return fits;
    }

    // Whether the last glyph refused placed a component outside the 16-bit coordinates.
    bool beyondCoordinates() const { return beyondCoordinates_; }

    bool locationOf(int glyph, uint64_t& start, uint64_t& end) const
    {
        const uint64_t size = info_.indexToLocFormat == 0 ? 2 : 4;
        const uint64_t at = static_cast<uint64_t>(info_.loca) + size * static_cast<uint64_t>(glyph);
        uint32_t first = 0, second = 0;
        if (size == 2 ? !(font_.u16(at, first) && font_.u16(at + 2, second)) : !(font_.u32(at, first) && font_.u32(at + 4, second)))
            return false;
        const uint64_t scale = size == 2 ? 2 : 1;
        start = static_cast<uint64_t>(info_.glyf) + first * scale;
        end = static_cast<uint64_t>(info_.glyf) + second * scale;
        return true;
    }

private:
    static constexpr uint8_t visiting = 1;
    static constexpr uint8_t done = 2;

    // The box of a glyph's vertex coordinates, control points included; none for a glyph
    // without vertices.
    struct Extent {
        bool any = false;
        float minX = 0, maxX = 0, minY = 0, maxY = 0;

        void add(float x0, float x1, float y0, float y1)
        {
            minX = any ? std::min(minX, x0) : x0;
            maxX = any ? std::max(maxX, x1) : x1;
            minY = any ? std::min(minY, y0) : y0;
            maxY = any ? std::max(maxY, y1) : y1;
            any = true;
        }
    };

    bool outlineFits(int glyph)
    {
        uint64_t start = 0, end = 0;
        if (!locationOf(glyph, start, end))
            return false;
        if (start == end)
            return true; // an empty glyph: the parser reads nothing
        uint32_t contours = 0;
        if (!font_.fits(start, 10) || !font_.u16(start, contours))
            return false;
        const int16_t signedContours = static_cast<int16_t>(contours);
        if (signedContours > 0)
            return simpleFits(start, static_cast<uint32_t>(signedContours), extents_[glyph]);
        if (signedContours < 0)
            return compoundFits(start, extents_[glyph]);
        return true;
    }

    bool simpleFits(uint64_t start, uint32_t contours, Extent& extent)
    {
        uint32_t instructions = 0;
        uint32_t lastEnd = 0;
        const uint64_t ends = start + 10;
        if (!font_.u16(ends + 2 * uint64_t{contours}, instructions) || !font_.u16(ends + 2 * uint64_t{contours} - 2, lastEnd))
            return false;
        const uint64_t points = uint64_t{lastEnd} + 1;
        uint64_t at = ends + 2 * uint64_t{contours} + 2 + instructions;
        // Flags with their repeat counts, then x and y of every point by its flag.
        std::vector<uint8_t> flags;
        flags.reserve(points);
        uint64_t xBytes = 0, yBytes = 0;
        while (flags.size() < points) {
            uint32_t flag = 0;
            if (!font_.u8(at++, flag))
                return false;
            uint64_t count = 1;
            if (flag & 8) {
                uint32_t repeat = 0;
                if (!font_.u8(at++, repeat))
                    return false;
                count += repeat;
            }
            count = std::min(count, points - flags.size());
            xBytes += count * ((flag & 2) ? 1 : (flag & 16) ? 0 : 2);
            yBytes += count * ((flag & 4) ? 1 : (flag & 32) ? 0 : 2);
            flags.insert(flags.end(), count, static_cast<uint8_t>(flag));
        }
        // The reader looks one point ahead of a contour that starts off the curve: a
        // one-point contour at the end would make it read past its points.
        if (!(flags.back() & 1)) {
            bool lastStartsContour = points == 1;
            for (uint32_t c = 0; c < contours && !lastStartsContour; ++c) {
                uint32_t end = 0;
                font_.u16(ends + 2 * uint64_t{c}, end);
                lastStartsContour = uint64_t{end} + 2 == points;
            }
            if (lastStartsContour)
                return false;
        }
        if (!font_.fits(at, xBytes + yBytes))
            return false;
        // The points' coordinates as the parser keeps them; its vertices lie between them
        // and the zeros of the control points of lines and moves.
        int16_t minX = 0, maxX = 0, minY = 0, maxY = 0;
        at = coordinateRange(flags, at, 2, 16, minX, maxX);
        coordinateRange(flags, at, 4, 32, minY, maxY);
        extent.add(minX, maxX, minY, maxY);
        return true;
    }

    // One coordinate of every point: a byte whose sign the flag gives (shortFlag), a repeat
    // of the previous value (sameFlag without shortFlag) or a 16-bit delta, summed and kept as
    // 16 bits. Returns the offset after the coordinates.
    uint64_t coordinateRange(const std::vector<uint8_t>& flags, uint64_t at, uint8_t shortFlag, uint8_t sameFlag,
                             int16_t& least, int16_t& most) const
    {
        int32_t value = 0;
        for (const uint8_t flag : flags) {
            uint32_t delta = 0;
            if (flag & shortFlag) {
                font_.u8(at++, delta);
                value += (flag & sameFlag) ? int32_t(delta) : -int32_t(delta);
            } else if (!(flag & sameFlag)) {
                font_.u16(at, delta);
                at += 2;
                value += static_cast<int16_t>(delta);
            }
            const auto kept = static_cast<int16_t>(value);
            least = std::min(least, kept);
            most = std::max(most, kept);
        }
        return at;
    }

    bool compoundFits(uint64_t start, Extent& extent)
    {
        uint64_t at = start + 10;
        for (;;) {
            uint32_t flags = 0, component = 0;
            if (!font_.u16(at, flags) || !font_.u16(at + 2, component))
                return false;
            if (!(flags & 2))
                return false; // components placed by matching points are not read
            const uint64_t fields = at + 4;
            at = fields + ((flags & 1) ? 4 : 2);
            const uint64_t scales = at;
            if (flags & 8)
                at += 2;
            else if (flags & 0x40)
                at += 4;
            else if (flags & 0x80)
                at += 8;
            if (!font_.fits(start, at - start) || !glyphFits(static_cast<int>(component)))
                return false;
            if (static_cast<int>(component) < info_.numGlyphs && extents_[component].any &&
                !placeComponent(flags, fields, scales, extents_[component], extent)) {
                beyondCoordinates_ = true;
                return false;
            }
            if (!(flags & 0x20))
                return true;
        }
    }

    // The component's box through its transform, computed as the parser computes each vertex
    // (offsets, then the scale, the matrix applied and scaled once more by its columns'
    // lengths); every corner must stay inside the 16-bit coordinates.
    bool placeComponent(uint32_t flags, uint64_t fields, uint64_t scales, const Extent& part, Extent& whole) const
    {
        uint32_t word = 0;
        float matrix[6] = {1, 0, 0, 1, 0, 0};
        if (flags & 1) {
            font_.u16(fields, word);
            matrix[4] = static_cast<int16_t>(word);
            font_.u16(fields + 2, word);
            matrix[5] = static_cast<int16_t>(word);
        } else {
            font_.u8(fields, word);
            matrix[4] = static_cast<int8_t>(word);
            font_.u8(fields + 1, word);
            matrix[5] = static_cast<int8_t>(word);
        }
        const auto scaleAt = [&](uint64_t offset) {
            uint32_t value = 0;
            font_.u16(offset, value);
            return static_cast<int16_t>(value) / 16384.0f;
        };
        if (flags & 8) {
            matrix[0] = matrix[3] = scaleAt(scales);
        } else if (flags & 0x40) {
            matrix[0] = scaleAt(scales);
            matrix[3] = scaleAt(scales + 2);
        } else if (flags & 0x80) {
            for (int k = 0; k < 4; ++k)
                matrix[k] = scaleAt(scales + 2 * k);
        }
        const float m = static_cast<float>(std::sqrt(matrix[0] * matrix[0] + matrix[1] * matrix[1]));
        const float n = static_cast<float>(std::sqrt(matrix[2] * matrix[2] + matrix[3] * matrix[3]));
        float minX = 0, maxX = 0, minY = 0, maxY = 0;
        bool first = true;
        for (const float x : {part.minX, part.maxX})
            for (const float y : {part.minY, part.maxY}) {
                const float px = m * (matrix[0] * x + matrix[2] * y + matrix[4]);
                const float py = n * (matrix[1] * x + matrix[3] * y + matrix[5]);
                minX = first ? px : std::min(minX, px);
                maxX = first ? px : std::max(maxX, px);
                minY = first ? py : std::min(minY, py);
                maxY = first ? py : std::max(maxY, py);
                first = false;
            }
        // A unit of margin for the rounding of the points between the corners.
        if (!(minX >= -32768.0f && maxX <= 32767.0f && minY >= -32768.0f && maxY <= 32767.0f))
            return false;
        whole.add(std::trunc(minX) - 1, std::trunc(maxX) + 1, std::trunc(minY) - 1, std::trunc(maxY) + 1);
        return true;
    }

    const stbtt_fontinfo& info_;
    const FontBytes& font_;
    std::vector<uint8_t> state_;
    std::vector<Extent> extents_;
    bool beyondCoordinates_ = false;
};

// Every glyph, the missing glyph 0 of a face without glyphs too, takes its advance from the last
// long metric: without one the parser reads before the table.
bool hasLongMetric(const stbtt_fontinfo& info, const FontBytes& font)
{
    uint32_t longMetrics = 0;
    return font.u16(static_cast<uint64_t>(info.hhea) + 34, longMetrics) && longMetrics > 0;
}

bool metricsFit(const stbtt_fontinfo& info, const FontBytes& font)
{
    uint32_t longMetrics = 0;
    if (!font.u16(static_cast<uint64_t>(info.hhea) + 34, longMetrics) || !font.fits(static_cast<uint64_t>(info.hhea), 36))
        return false;
    const uint64_t glyphs = static_cast<uint64_t>(info.numGlyphs);
    const uint64_t shortMetrics = glyphs > longMetrics ? glyphs - longMetrics : 0;
    return font.fits(static_cast<uint64_t>(info.hmtx), 4 * uint64_t{longMetrics} + 2 * shortMetrics);
}

bool kernFits(const stbtt_fontinfo& info, const FontBytes& font)
{
    if (!info.kern)
        return true;
    uint32_t pairs = 0;
    if (!font.fits(static_cast<uint64_t>(info.kern), 18) || !font.u16(static_cast<uint64_t>(info.kern) + 10, pairs))
        return false;
    return font.fits(static_cast<uint64_t>(info.kern) + 18, 6 * uint64_t{pairs});
}

// A segment-mapping (format 4) subtable, read as the glyph lookup reads it: a binary search
// whose steps come from the header's searchRange, entrySelector and rangeShift (which a
// damaged table sets to reach past its segments), then the segment's four arrays and the
// glyph index array its range offset points into.
bool segmentMapFits(const FontBytes& font, uint64_t map)
{
    uint32_t segmentsTwice = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
    if (!font.u16(map + 6, segmentsTwice) || !font.u16(map + 8, searchRange) || !font.u16(map + 10, entrySelector) ||
        !font.u16(map + 12, rangeShift))
        return false;
    // Headers that step beyond the segments are damage (the search may still land past them).
    if (rangeShift > segmentsTwice || (searchRange >> 1) * 2 > segmentsTwice)
        return false;
    const uint64_t segments = segmentsTwice >> 1;
    const uint64_t endCodes = map + 14;
    // The farthest search takes every step: the rangeShift jump, then each halved range.
    uint64_t search = endCodes + 2 * uint64_t{rangeShift >> 1};
    uint64_t farthestRead = search;
    search -= 2;
    uint32_t range = searchRange >> 1;
    for (uint32_t step = 0; step < entrySelector && range > 0; ++step) {
        range >>= 1;
        farthestRead = std::max(farthestRead, search + 2 * uint64_t{range});
        search += 2 * uint64_t{range};
    }
    if (!font.fits(endCodes - 2, farthestRead + 2 - (endCodes - 2)))
        return false;
    const uint64_t lastItem = (search + 2 - endCodes) / 2;
    for (uint64_t item = 0; item <= lastItem; ++item) {
        uint32_t end = 0, startCode = 0, delta = 0, rangeOffset = 0;
        const uint64_t rangeOffsetAt = map + 14 + segments * 6 + 2 + 2 * item;
        if (!font.u16(endCodes + 2 * item, end) || !font.u16(map + 14 + segments * 2 + 2 + 2 * item, startCode) ||
            !font.u16(map + 14 + segments * 4 + 2 + 2 * item, delta) || !font.u16(rangeOffsetAt, rangeOffset))
            return false;
        if (rangeOffset != 0 && end >= startCode && !font.fits(rangeOffsetAt + rangeOffset, 2 * (uint64_t{end} - startCode) + 2))
            return false;
    }
    return true;
}

// The character map the parser picked, as the glyph lookup reads it for any code point.
bool characterMapFits(const stbtt_fontinfo& info, const FontBytes& font)
{
    const uint64_t map = static_cast<uint64_t>(info.index_map);
    uint32_t format = 0;
    if (!font.u16(map, format))
        return false;
    switch (format) {
    case 0: {
        // Code points below the subtable's length less its 6 header bytes are looked up.
        uint32_t length = 0;
        return font.u16(map + 2, length) && font.fits(map, 262) && font.fits(map, length);
    }
    case 6: {
        uint32_t count = 0;
        return font.u16(map + 8, count) && font.fits(map + 10, 2 * uint64_t{count});
    }
    case 4: return segmentMapFits(font, map);
    case 12:
    case 13: {
        uint32_t groups = 0;
        return font.u32(map + 12, groups) && font.fits(map + 16, 12 * uint64_t{groups});
    }
    default: return false;
    }
}

} // namespace

uint32_t fontFaceCount(const uint8_t* font, std::size_t bytes)
{
    if (bytes < 12 || std::memcmp(font, "ttcf", 4) != 0)
        return 1;
    return static_cast<uint32_t>(std::min<uint64_t>(bigEndian32(font + 8), (bytes - 12) / 4));
}

std::optional<uint32_t> fontFaceOffset(const uint8_t* font, std::size_t bytes, uint32_t faceIndex)
{
    if (bytes < 12 || std::memcmp(font, "ttcf", 4) != 0)
        return faceIndex == 0 ? std::optional<uint32_t>(0) : std::nullopt;
    if (faceIndex >= fontFaceCount(font, bytes))
        return std::nullopt;
    return bigEndian32(font + 12 + 4 * std::size_t{faceIndex});
}

bool openFontFace(const uint8_t* font, std::size_t bytes, uint32_t faceIndex, stbtt_fontinfo& info, std::string& error)
{
    uint32_t offset = 0;
    if (!faceOffset(font, bytes, faceIndex, offset, error) || !tablesFit(font, bytes, offset, faceIndex, error))
        return false;
    if (!stbtt_InitFont(&info, font, static_cast<int>(offset))) {
        error = "its font cannot be parsed";
        return false;
    }
    info.gpos = 0; // kerning from the kern table only
    const FontBytes checked(font, bytes);
    if (!characterMapFits(info, checked)) {
        error = "its font's character map is damaged or of a kind that is not read";
        return false;
    }
    if (!hasLongMetric(info, checked)) {
        error = "its font's horizontal metrics have no long metric";
        return false;
    }
    if (!metricsFit(info, checked) || !kernFits(info, checked)) {
        error = "its font's metrics run past its " + std::to_string(bytes) + " bytes";
        return false;
    }
    GlyphCheck glyphs(info, checked);
    for (int glyph = 0; glyph < info.numGlyphs; ++glyph)
        if (!glyphs.glyphFits(glyph)) {
            error = "its font's glyph " + std::to_string(glyph) +
                    (glyphs.beyondCoordinates() ? " places a component outside the 16-bit coordinates"
                                                : " runs past its " + std::to_string(bytes) + " bytes or contains itself");
            return false;
        }
    return true;
}

bool checkFont(const uint8_t* font, std::size_t bytes, uint32_t faceIndex, std::string& error)
{
    stbtt_fontinfo info;
    return openFontFace(font, bytes, faceIndex, info, error);
}

int fontGlyph(const stbtt_fontinfo& info, uint32_t codePoint)
{
    const int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(codePoint));
    return glyph >= 0 && glyph < info.numGlyphs ? glyph : 0;
}

} // namespace Zelk::Font
