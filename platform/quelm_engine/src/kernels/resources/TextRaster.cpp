// stb_truetype compiled here, private to this file, for the flattening and rasterising
// internals the library keeps static; faces are opened and read through core/fonts.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

#include "platform/quelm_engine/src/kernels/resources/TextRaster.h"

#include "core/fonts/FontCheck.h"

#include "platform/quelm_engine/src/EngineError.h"
#include "platform/quelm_engine/src/kernels/resources/BackgroundRow.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vornik::QuelmCpu {

namespace {

struct Affine {
    // p' = (m00 x + m01 y + tx, m10 x + m11 y + ty)
    float m00, m01, m10, m11, tx, ty;
};

// Draws one glyph into the coverage buffer, its outline mapped by the affine from font units
// to pixels. stb_truetype flattens the curves and rasterises with exact area coverage.
void drawGlyph(const stbtt_fontinfo& info, int glyph, const Affine& map, float flatness, uint32_t width, uint32_t height,
               std::vector<float>& coverage)
{
    stbtt_vertex* vertices = nullptr;
    const int vertexCount = stbtt_GetGlyphShape(&info, glyph, &vertices);
    // A glyph with no outline, such as a space, ends here; its advance is already in the pens.
    if (vertexCount <= 0)
        return;
    int* contourLengths = nullptr;
    int contours = 0;
    // Flattening comes before the mapping, so flatness is a distance in font units, which
    // textCoverage derives from a pixel tolerance.
    stbtt__point* points = stbtt_FlattenCurves(vertices, vertexCount, flatness, &contourLengths, &contours, nullptr);
    stbtt_FreeShape(&info, vertices);
    if (!points)
        return;
    int total = 0;
    for (int c = 0; c < contours; ++c)
        total += contourLengths[c];
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int n = 0; n < total; ++n) {
        const float x = points[n].x;
        // Both coordinates are copied first because the mapping overwrites the point in place and
        // its second row still needs the old x.
        const float y = points[n].y;
        points[n].x = map.m00 * x + map.m01 * y + map.tx;
        points[n].y = map.m10 * x + map.m11 * y + map.ty;
        minX = std::min(minX, points[n].x);
        maxX = std::max(maxX, points[n].x);
        minY = std::min(minY, points[n].y);
        maxY = std::max(maxY, points[n].y);
    }
    // The glyph's box clipped to the image.
    const float x0 = std::max(std::floor(minX), 0.0f);
    const float y0 = std::max(std::floor(minY), 0.0f);
    const float x1 = std::min(std::ceil(maxX), static_cast<float>(width));
    const float y1 = std::min(std::ceil(maxY), static_cast<float>(height));
    // A glyph wholly outside the image gives an empty box and is dropped here. One spanning -3.2
    // to 5.1 in x keeps columns 0 to 6.
    if (total > 0 && x0 < x1 && y0 < y1) {
        stbtt__bitmap bitmap;
        bitmap.w = static_cast<int>(x1 - x0);
        bitmap.h = static_cast<int>(y1 - y0);
        bitmap.stride = bitmap.w;
        std::vector<unsigned char> pixels(static_cast<std::size_t>(bitmap.w) * bitmap.h, 0);
        bitmap.pixels = pixels.data();
        // The points are already in pixels with y down, hence scale 1, shift 0 and no inversion;
        // the offsets move the clipped box's corner to the bitmap's origin.
        stbtt__rasterize(&bitmap, points, contourLengths, contours, 1.0f, 1.0f, 0.0f, 0.0f, static_cast<int>(x0),
                         static_cast<int>(y0), 0, nullptr);
        for (int j = 0; j < bitmap.h; ++j) {
            float* row = coverage.data() + (static_cast<std::size_t>(y0) + j) * width + static_cast<std::size_t>(x0);
            const unsigned char* source = pixels.data() + static_cast<std::size_t>(j) * bitmap.w;
            // Taking the maximum makes the result independent of drawing order. The update is not
            // synchronised, so glyphs must be drawn one after another.
            for (int i = 0; i < bitmap.w; ++i)
                row[i] = std::max(row[i], source[i] / 255.0f);
        }
    }
    STBTT_free(contourLengths, nullptr);
    STBTT_free(points, nullptr);
}

} // namespace

std::vector<uint32_t> codePointsOfUtf16(const std::vector<uint32_t>& units)
{
    std::vector<uint32_t> points;
    points.reserve(units.size());
    for (std::size_t n = 0; n < units.size(); ++n) {
        const uint32_t unit = units[n] & 0xFFFFu;
        if (unit >= 0xD800 && unit < 0xDC00 && n + 1 < units.size()) {
            const uint32_t low = units[n + 1] & 0xFFFFu;
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                points.push_back(0x10000u + ((unit - 0xD800u) << 10) + (low - 0xDC00u));
                // Steps over the low half. When the pair does not match, only the first unit is
                // consumed and the next is examined on its own.
                ++n;
                continue;
            }
        }
        points.push_back(unit);
    }
    return points;
}

bool textCoverage(const TextSettings& settings, uint32_t width, uint32_t height, std::vector<float>& coverage,
                  std::string& error)
{
    // Sized and zeroed before any return, so an early exit leaves a full grid of no coverage.
    coverage.assign(static_cast<std::size_t>(width) * height, 0.0f);
    if (!settings.font)
        return true; // the cooker found no font: nothing is drawn
    stbtt_fontinfo info;
    if (!Zelk::Font::openFontFace(settings.font, settings.fontBytes, settings.faceIndex, info, error))
        return false;
    const float pixelHeight = settings.fontSize * static_cast<float>(height);
    // The negated comparison also catches NaN. The test follows the font's opening, so an unusable
    // font is reported even for empty text.
    if (!(pixelHeight > 0.0f) || !std::isfinite(pixelHeight) || settings.text.empty())
        return true;
    const float scale = stbtt_ScaleForPixelHeight(&info, pixelHeight);
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    // Descent is negative in font units. With 50 pixels, ascent 800, descent -200 and gap 100,
    // scale is 0.05 and a line advances 1100 x 0.05 = 55 pixels.
    const float lineAdvance = static_cast<float>(ascent - descent + lineGap) * scale;

    const std::vector<uint32_t>& text = settings.text;
    // A trailing newline counts as one more, empty line and so moves the block up by half an
    // advance.
    const std::size_t lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), 10u));
    const float anchorX = (0.5f + settings.position[0]) * static_cast<float>(width);
    const float anchorY = (0.5f + settings.position[1]) * static_cast<float>(height);
    // For two lines, anchorY 250, advance 55 and a scaled ascent of 40, the baselines are 250 - 55
    // + 40 = 235 and then 290.
    const float firstBaseline = anchorY - static_cast<float>(lines) * lineAdvance * 0.5f + static_cast<float>(ascent) * scale;
    const float alignment = settings.alignment == 1 ? 0.5f : settings.alignment == 2 ? 1.0f : 0.0f;
    // Reference units: Px = W / 256, Py = H / 256; S M S^-1 in pixels.
    const float px = static_cast<float>(width) / 256.0f;
    const float py = static_cast<float>(height) / 256.0f;
    const auto& m = settings.matrix;
    // Only the off-diagonal terms depend on the aspect ratio: at 512 x 256, px is 2 and py is 1,
    // so b doubles and c halves, while a square image leaves both as they are.
    const float a = m[0], b = m[1] * px / py, c = m[2] * py / px, d = m[3];
    // The larger absolute row sum bounds how much the matrix can stretch an offset's larger
    // coordinate. The floor keeps the division below finite for a zero matrix.
    const float reach = std::max({std::fabs(a) + std::fabs(b), std::fabs(c) + std::fabs(d), 1e-6f});
    // Turns 0.35 of a pixel into font units: scale 0.05 and reach 2 give 3.5. Larger glyphs thus
    // get a finer tolerance.
    const float flatness = 0.35f / (scale * reach);
    const bool wrapX = (settings.tiling & 1u) != 0;
    const bool wrapY = (settings.tiling & 2u) != 0;
    const float w = static_cast<float>(width), h = static_cast<float>(height);

    std::size_t lineStart = 0;
    for (std::size_t line = 0; line < lines; ++line) {
        std::size_t lineEnd = lineStart;
        while (lineEnd < text.size() && text[lineEnd] != 10u)
            ++lineEnd;
        // Pens in font units, with the kerning to the next glyph.
        std::vector<int> glyphs;
        std::vector<int> pens;
        int run = 0;
        for (std::size_t n = lineStart; n < lineEnd; ++n) {
            const int glyph = Zelk::Font::fontGlyph(info, text[n]);
            glyphs.push_back(glyph);
            // A pen is stored before its glyph's own advance is added. Advances 500 and 600 with
            // kerning -50 give pens 0 and 450 and a final run of 1050.
            pens.push_back(run);
            int advance = 0, bearing = 0;
            stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
            run += advance;
            // Kerning stays within the line; the last glyph adds none, so run ends as the plain
            // advance width.
            if (n + 1 < lineEnd)
                run += stbtt_GetGlyphKernAdvance(&info, glyph, Zelk::Font::fontGlyph(info, text[n + 1]));
        }
        // A blank line draws nothing, yet still takes its height because baselines follow the line
        // index.
        if (!glyphs.empty()) {
            int left = 0, top = 0, right = 0, bottom = 0;
            // The boxes start at zero for glyphs without an outline. Only the horizontal ends
            // matter; the second call overwrites top and bottom.
            stbtt_GetGlyphBox(&info, glyphs.front(), &left, &top, &right, &bottom);
            int lastLeft = 0, lastRight = 0;
            stbtt_GetGlyphBox(&info, glyphs.back(), &lastLeft, &top, &lastRight, &bottom);
            const float inkWidth = static_cast<float>(pens.back() + lastRight - left) * scale;
            // The advance box (pen to pen after the last glyph) is aligned on the anchor, so
            // that no glyph's bearing moves a centred or right-aligned line.
            const float advanceWidth = static_cast<float>(run) * scale;
            const float penX = anchorX - alignment * advanceWidth;
            const float baseline = firstBaseline + static_cast<float>(line) * lineAdvance;
            // A tiled axis draws each glyph once per image it reaches: the copies a whole image
            // apart that cover the line's mapped extent from the wrapped anchor.
            const float extent = (inkWidth + advanceWidth + static_cast<float>(lines) * lineAdvance) * reach;
            // An extent of 700 on a width of 512 gives 1 + 2 = 3, so kx runs from -3 to 3. An
            // untiled axis gets 0 and thus a single copy.
            const int copiesX = wrapX ? 1 + static_cast<int>(std::ceil(extent / w)) : 0;
            const int copiesY = wrapY ? 1 + static_cast<int>(std::ceil(extent / h)) : 0;
            // Brings the anchor into the image so that the copies surround it: on a width of 512,
            // anchor 1300 shifts by 1024 to 276, and -100 shifts by -512 to 412.
            const float shiftX = wrapX ? std::floor(anchorX / w) * w : 0.0f;
            const float shiftY = wrapY ? std::floor(anchorY / h) * h : 0.0f;
            for (std::size_t g = 0; g < glyphs.size(); ++g) {
                // Font units (y up) to unmapped pixels, then about the anchor through S M S^-1.
                const float ox = penX + static_cast<float>(pens[g]) * scale - anchorX;
                const float oy = baseline - anchorY;
                for (int ky = -copiesY; ky <= copiesY; ++ky)
                    for (int kx = -copiesX; kx <= copiesX; ++kx) {
                        // The y column is negated because font y points up. The pen offset is
                        // already in pixels with y down, so it goes through the matrix unnegated
                        // before the anchor and the copy's offset are added.
                        const Affine map{a * scale,
                                         -b * scale,
                                         c * scale,
                                         -d * scale,
                                         anchorX - shiftX + static_cast<float>(kx) * w + a * ox + b * oy,
                                         anchorY - shiftY + static_cast<float>(ky) * h + c * ox + d * oy};
                        drawGlyph(info, glyphs[g], map, flatness, width, height, coverage);
                    }
            }
        }
        // Skips the newline. After the last line this lies past the text's end, but the line count
        // stops the loop before it is used.
        lineStart = lineEnd + 1;
    }
    return true;
}

bool renderText(const TextSettings& settings, NodeImage& out, std::string& error)
{
    const uint32_t width = out.width();
    const uint32_t height = out.height();
    std::vector<float> coverage;
    // Coverage for the whole image is finished before any row is stored, so a font failure leaves
    // the output untouched and the workers below only read the buffer.
    if (!textCoverage(settings, width, height, coverage, error))
        return false;
    const uint32_t channels = out.channels();
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        std::vector<float> values(std::size_t{channels} * width);
        for (uint32_t y = first; y < last; ++y) {
            loadBackgroundRow(settings.background, settings.backgroundColor, out, y, values.data());
            const float* rowCoverage = coverage.data() + std::size_t{y} * width;
            // out = lerp(background, front, coverage x front.a)
            for (uint32_t x = 0; x < width; ++x)
                blendTexel(values.data() + std::size_t{channels} * x, channels, settings.frontColor,
                           rowCoverage[x] * settings.frontColor[3]);
            storeRow(out, y, values.data());
        }
    });
    // A missing font or empty text also ends here, with zero coverage and the background as the
    // result.
    return true;
}

} // namespace Vornik::QuelmCpu
