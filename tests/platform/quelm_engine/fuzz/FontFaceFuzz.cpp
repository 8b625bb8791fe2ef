// A font file (TrueType/OpenType, collections too) through the engine's font check, face
// opening and text kernel, as a text node draws with it: what stb_truetype reads, for the
// glyph lookup of any code point and for the outlines and metrics of the glyphs it finds, must
// lie inside the bytes. Nothing may crash, read out of bounds or loop without bound.
#include "platform/quelm_engine/src/kernels/FontCheck.h"
#include "platform/quelm_engine/src/kernels/TextRaster.h"

#include <stb/stb_truetype.h>

#include <cstdint>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint32_t> text = sampleText();
    std::string error;
    // The first and the second face of a collection, each drawn when it opens.
    for (uint32_t face = 0; face < 2; ++face) {
        stbtt_fontinfo info;
        if (!Vornik::QuelmCpu::openFontFace(data, size, face, info, error))
            continue;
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
