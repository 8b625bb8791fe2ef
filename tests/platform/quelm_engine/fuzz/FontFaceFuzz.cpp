// A font file (TrueType/OpenType, collections too) through the font check, face opening and
// the engine's text kernel, as a text node draws with it: what stb_truetype reads, for the
// glyph lookup of any code point and for the outlines and metrics of every glyph, must lie
// inside the bytes. Nothing may crash, read out of bounds or loop without bound.
#include "core/fonts/FontCheck.h"
#include "platform/quelm_engine/src/kernels/resources/TextRaster.h"

#include <stb/stb_truetype.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// Code points of every lookup path: ASCII, the byte-map range and past it, the ends of the
// 16-bit range, the supplementary planes (segment maps stop there) and the highest one.
std::vector<uint32_t> sampleText()
{
    std::vector<uint32_t> text;
    for (uint32_t c = 0; c < 0x180; c += 3)
        text.push_back(c == 10 ? 11 : c);
    for (uint32_t c : {0x3A9u, 0x4E00u, 0xD7FFu, 0xE000u, 0xFFFDu, 0xFFFEu, 0xFFFFu, 10u, 0x10000u, 0x1F600u, 0x10FFFFu})
        text.push_back(c);
    return text;
}

// Every glyph of the face as the parser gives it: metrics, box, kerning to the next glyph and
// its outline drawn into a small bitmap.
void drawEveryGlyph(const stbtt_fontinfo& info)
{
    unsigned char bitmap[16 * 16];
    const float scale = 16.0f / 2048.0f;
    for (int glyph = 0; glyph < info.numGlyphs; ++glyph) {
        int advance = 0, bearing = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
        stbtt_GetGlyphBox(&info, glyph, &x0, &y0, &x1, &y1);
        stbtt_GetGlyphKernAdvance(&info, glyph, (glyph + 1) % info.numGlyphs);
        stbtt_MakeGlyphBitmap(&info, bitmap, 16, 16, 16, scale, scale, glyph);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint32_t> text = sampleText();
    std::string error;
    // Every face of a collection, each drawn when it opens; entries that name a face drawn
    // already are that face.
    std::set<uint32_t> drawn;
    const uint32_t faces = Zelk::Font::fontFaceCount(data, size);
    for (uint32_t face = 0; face < faces; ++face) {
        const std::optional<uint32_t> offset = Zelk::Font::fontFaceOffset(data, size, face);
        stbtt_fontinfo info;
        if (!offset || !drawn.insert(*offset).second || !Zelk::Font::openFontFace(data, size, face, info, error))
            continue;
        drawEveryGlyph(info);
        Vornik::QuelmCpu::TextSettings settings;
        settings.font = data;
        settings.fontBytes = size;
        settings.faceIndex = face;
        settings.text = text;
        settings.fontSize = 0.25f;
        std::vector<float> coverage;
        Vornik::QuelmCpu::textCoverage(settings, 16, 16, coverage, error);
    }
    return 0;
}
