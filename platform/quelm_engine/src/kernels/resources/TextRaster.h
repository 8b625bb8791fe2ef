#pragma once
// The text kernel: lines of glyphs from a TrueType face, placed, aligned and composited.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vornik::QuelmCpu {

// The text kernel. Glyphs come from a TrueType/OpenType face (stb_truetype, the library the
// cooker measures text with): pixel height h = fontSize x H, scale = the face's scale for h
// (ascent - descent = h), lines split at U+000A, line advance (ascent - descent + lineGap) x
// scale, pens advanced by the glyph advance plus the kerning to the next glyph. The anchor
// is (0.5, 0.5) + position in UV; a line's advance width w runs from its first pen to the
// pen after its last glyph, and its pen starts at anchor.x - k w, k = 0, 1/2, 1 for
// alignment 0 (left), 1 (centre), 2 (right); the block of lines is centred vertically on the
// anchor (first baseline = anchor.y - lines x advance / 2 + ascent x scale). The matrix
// (a, b, c, d) maps glyph outlines about the anchor in reference units (x in W / 256,
// y in H / 256): p' = anchor + S M S^-1 (p - anchor). Glyphs are rasterised with
// stb_truetype's area coverage; overlapping glyphs take the larger coverage. Along a tiled
// axis (tiling 1 horizontal, 2 vertical, 3 both) the image wraps: ink past one edge comes
// back at the other, so that any position draws the text; untiled axes cut it at the edge.
// out = lerp(background, frontColor, coverage x frontColor.a) on every channel.
struct TextSettings {
    const uint8_t* font = nullptr; // none: nothing is drawn (the cooker found no font)
    std::size_t fontBytes = 0;
    uint32_t faceIndex = 0;
    std::vector<uint32_t> text; // code points
    float fontSize = 0.0f;
    std::array<float, 2> position{};
    uint32_t alignment = 0;
    std::array<float, 4> matrix{1.0f, 0.0f, 0.0f, 1.0f};
    Texel frontColor{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t tiling = 0;
    // The background image (sampled bilinearly at the pixel's UV when its size differs), or
    // the colour when there is none.
    const NodeImage* background = nullptr;
    Texel backgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
};

// UTF-16 units (a pushed text; each in the low 16 bits of a word) as code points: surrogate
// pairs joined, a lone surrogate kept as it is.
std::vector<uint32_t> codePointsOfUtf16(const std::vector<uint32_t>& units);

// The text's coverage, W x H floats row by row. False with a message for an unusable font.
bool textCoverage(const TextSettings& settings, uint32_t width, uint32_t height, std::vector<float>& coverage,
                  std::string& error);

bool renderText(const TextSettings& settings, NodeImage& out, std::string& error);

} // namespace Vornik::QuelmCpu
