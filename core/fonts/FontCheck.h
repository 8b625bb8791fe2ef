#pragma once
// Checks a font file's tables and offsets before stb_truetype reads a face of it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct stbtt_fontinfo;

namespace Zelk::Font {

// The faces of a font file: the entries of a collection that lie inside the bytes, else 1
// (a single face, or no font, which opening face 0 says).
uint32_t fontFaceCount(const uint8_t* font, std::size_t bytes);

// Where face faceIndex starts in the file; none past the last face.
std::optional<uint32_t> fontFaceOffset(const uint8_t* font, std::size_t bytes, uint32_t faceIndex);

// Opens a TrueType face of a font file for stb_truetype after checking that what the parser
// reads lies inside the bytes: the table directory and every table; the fixed fields of head,
// maxp and hhea and the character map's encoding records, which the parser reads when it
// opens the face; the glyph locations and each glyph's outline (contour ends, instructions,
// flags and coordinates; compound glyphs' component records, without cycles, each transformed
// component inside the 16-bit coordinates the parser converts it to); the horizontal metrics
// (at least one long metric) and the kern table's pairs for every glyph; the character map the
// parser picked (formats 0, 4, 6, 12 and 13; other formats are refused). Faces without glyf
// outlines (CFF) are refused, as their parser reads without bounds. Kerning comes from the kern
// table only: GPOS is not read. False with a message for anything else.
bool openFontFace(const uint8_t* font, std::size_t bytes, uint32_t faceIndex, stbtt_fontinfo& info, std::string& error);

// Whether the face can be used (openFontFace without keeping the parsed face).
bool checkFont(const uint8_t* font, std::size_t bytes, uint32_t faceIndex, std::string& error);

// The glyph of a character in a face openFontFace opened. Indices the face does not have (a
// damaged character map) read as the missing glyph 0, as the metrics are only checked for the
// face's glyphs; a 32-bit map (formats 12 and 13) can give an index of 2^31 or more, which the
// parser returns negative.
int fontGlyph(const stbtt_fontinfo& info, uint32_t codePoint);

} // namespace Zelk::Font
