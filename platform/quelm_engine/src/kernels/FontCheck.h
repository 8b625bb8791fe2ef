#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct stbtt_fontinfo;

namespace Vornik::QuelmCpu {

// Opens a TrueType/OpenType face of a font file for stb_truetype after checking that what the
// parser will read lies inside the bytes: the table directory and every table; the glyph
// locations and each glyph's outline (contour ends, instructions, flags and coordinates;
// compound glyphs' component records, without cycles, each transformed component inside the
// 16-bit coordinates the parser converts it to); the horizontal metrics and the kern
// table's pairs for every glyph; the character map the parser picked (formats 0, 4, 6, 12
// and 13; other formats are refused). Kerning comes from the kern table only: GPOS is not
// read. False with a message for anything else.
bool openFontFace(const uint8_t* font, std::size_t bytes, uint32_t faceIndex, stbtt_fontinfo& info, std::string& error);

// Whether the face can be used (openFontFace without keeping the parsed face).
bool checkFont(const uint8_t* font, std::size_t bytes, uint32_t faceIndex, std::string& error);

} // namespace Vornik::QuelmCpu
