/*
 * Encodes drawing calls as 32-bit command words followed by their payloads. Fills and strokes are
 * not written as they arrive: their vertices gather in m_pending, and a new paint, a gradient
 * definition, flush() with colours on or end() writes them, so that geometry precedes the command
 * that changes its paint. On the way in a triangle is scaled to the document, clipped to the unit
 * square and stored as 16-bit fractions. The paint last written is remembered, so repeating it
 * writes nothing and leaves the strip open. A gradient's stops must be defined before a paint uses
 * them.
 */
#include "cooker/svg/SvgRTOut.h"

#include "cooker/svg/SvgClip.h"
#include "cooker/svg/SvgContext.h"
#include "cooker/svg/SvgGradient.h"
#include "cooker/svg/SvgJob.h"
#include "cooker/svg/SvgPolygon.h"
#include "cooker/writers/BinaryStream.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Zelk::Cooker::Detail::Svg {

// The scales are taken once, here: context.width and context.height must already hold the final,
// non-zero canvas size.
SvgRTOut::SvgRTOut(SvgContext& context, SvgOutputTarget& target)
    : m_context(context)
    , m_target(target)
    , m_scaleX(1.0f / context.width)
    , m_scaleY(1.0f / context.height)
{
    // Cutting a triangle by four edges leaves at most 3 + 4 = 7 corners, so this buffer, reused
    // from triangle to triangle, has room for the result.
    m_clipped.reserve(10);
}

uint16_t SvgRTOut::fixedPoint(float value)
{
    // Negated so that NaN, which fails every comparison, returns here instead of reaching the
    // integer cast.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 65535;
    return uint16_t(value * 65535.0f + 0.5f);
}

void SvgRTOut::clipToUnitSquare(std::vector<SvgVector2>& points, bool closed)
{
    clipToRectangle(points, closed, SvgRectangle{{0.0f, 0.0f}, {1.0f, 1.0f}});
}

SvgVector2 SvgRTOut::normalise(SvgVector2 point) const
{
    return {point.x * m_scaleX, point.y * m_scaleY};
}

SvgRgb SvgRTOut::shown(SvgRgb colour) const
{
    if (!m_context.job || !m_context.job->greyscale)
        return colour;
    // The plain mean, rounded down: (10, 20, 25) gives 55 / 3 = 18.
    const uint8_t grey = uint8_t((unsigned(colour.r) + colour.g + colour.b) / 3);
    return {grey, grey, grey};
}

void SvgRTOut::writeWord(uint32_t opcode, uint32_t argument)
{
    // The argument has 29 bits. A strip of 5 vertices is (5 << 3) | 1 = 41.
    m_target.stream->writeUInt32((argument << 3) | opcode);
}

void SvgRTOut::writeUInt16(uint16_t value)
{
    m_target.stream->writeUInt16(value);
}

void SvgRTOut::writeUInt8(uint8_t value)
{
    m_target.stream->writeUInt8(value);
}

void SvgRTOut::writeFloat(float value)
{
    m_target.stream->writeFloat(value);
}

void SvgRTOut::begin()
{
}

void SvgRTOut::end()
{
    // Must precede the End word, or the last strip would follow the end of the list.
    writePendingStrip();
    writeWord(End, 0);
}

void SvgRTOut::writePendingStrip()
{
    if (m_pendingKind == 1 && !m_pending.empty()) {
        writeWord(Strip, uint32_t(m_pending.size()));
        // Pairs of little-endian u16 right after a word: already aligned, written at once.
        static_assert(sizeof(StripVertex) == 4 && std::endian::native == std::endian::little);
        m_target.stream->writeBytes(m_pending.data(), m_pending.size() * sizeof(StripVertex));
    }
    // The vertices stay in m_pending: kind 0 makes the next writeStrip clear them, and a second
    // call here write nothing.
    m_pendingKind = 0;
}

// Doubles the first vertex after a join. With repeatLastVertex this turns B, C followed by D, E, F
// into B, C, C, C, D, D, E, F, where the triangles between the two pieces have two equal corners
// and cover nothing.
void SvgRTOut::appendVertex(SvgVector2 point, bool& duplicateNext)
{
    const StripVertex vertex{fixedPoint(point.x), fixedPoint(point.y)};
    m_pending.push_back(vertex);
    if (duplicateNext) {
        m_pending.push_back(vertex);
        duplicateNext = false;
    }
}

// Two more copies of the last vertex: the degenerate triangles that join pieces of a strip.
void SvgRTOut::repeatLastVertex(bool& duplicateNext)
{
    // The strip must not be empty; callers check that or have just appended.
    const StripVertex last = m_pending.back();
    m_pending.push_back(last);
    m_pending.push_back(last);
    duplicateNext = true;
}

void SvgRTOut::fillPolygon(const SvgGeometricPolygon& polygon)
{
    writeStrip(polygon.vertices, polygon.stripIndices);
}

void SvgRTOut::strokePolygon(const SvgGeometricPolygon& polygon)
{
    writeStrip(polygon.strokeVertices, polygon.strokeStripIndices);
}

void SvgRTOut::writeStrip(const std::vector<SvgVector2>& vertices, const std::vector<uint16_t>& stripIndices)
{
    if (stripIndices.empty())
        return;
    bool duplicateNext = false;
    // Kind 1 means that no paint was written since the last shape, so this one joins the open
    // strip.
    if (m_pendingKind == 1) {
        if (!m_pending.empty())
            repeatLastVertex(duplicateNext);
    } else {
        writePendingStrip();
        m_pending.clear();
        m_pendingKind = 1;
    }
    // An index beyond the vertices repeats the last valid vertex, or the first one at the start.
    SvgVector2 used = vertices.empty() ? SvgVector2{} : vertices[0];
    SvgVector2 window[3]; // the triangle's corners: two back, one back, current
    bool outside[3] = {false, false, false};
    // Counts corners since the current piece began; from 2 on, the window holds a whole triangle.
    int run = 0;
    for (uint16_t index : stripIndices) {
        if (index < vertices.size())
            used = vertices[index];
        window[0] = window[1];
        window[1] = window[2];
        window[2] = normalise(used);
        outside[0] = outside[1];
        outside[1] = outside[2];
        // The border counts as inside, and the negation makes NaN count as outside.
        outside[2] = !(window[2].x >= 0.0f && window[2].x <= 1.0f && window[2].y >= 0.0f && window[2].y <= 1.0f);
        if (run >= 2) {
            if (!outside[0] && !outside[1] && !outside[2]) {
                // The first whole triangle of a piece writes its three corners, later ones just
                // their new corner.
                if (run == 2) {
                    appendVertex(window[0], duplicateNext);
                    appendVertex(window[1], duplicateNext);
                }
                appendVertex(window[2], duplicateNext);
            } else {
                m_clipped.assign(window, window + 3);
                clipToUnitSquare(m_clipped, true);
                const size_t m = m_clipped.size();
                if (m >= 3) {
                    // If duplicateNext is set, the join's copies are already in place.
                    if (!m_pending.empty() && !duplicateNext)
                        repeatLastVertex(duplicateNext);
                    // The clipped piece is convex, so it can be written as a strip: five corners
                    // come out as q0, q1, q4, q2, q3.
                    appendVertex(m_clipped[0], duplicateNext);
                    appendVertex(m_clipped[1], duplicateNext);
                    // Zig-zag from both ends: q(m-1), q2, q(m-2), q3, ...
                    for (size_t i = 0; i + 2 < m; ++i)
                        appendVertex(m_clipped[i % 2 ? i / 2 + 2 : m - 1 - i / 2], duplicateNext);
                    repeatLastVertex(duplicateNext);
                    // Becomes 2 below, so that the next whole triangle starts a new piece with all
                    // its corners.
                    run = 1;
                }
            }
        }
        ++run;
    }
}

void SvgRTOut::defineGradient(const std::list<SvgGradientStop>& stops)
{
    // The table is keyed by the list's address, so a list must stay where it is while paints refer
    // to it.
    if (!m_target.colourEnabled || stops.empty() || m_gradientTable.count(&stops))
        return;
    writePendingStrip();
    writeWord(GradientDefinition, uint32_t(stops.size()));
    for (const SvgGradientStop& stop : stops) {
        const SvgRgb colour = shown(stop.colour);
        writeUInt16(fixedPoint(stop.offset));
        writeUInt8(colour.r);
        writeUInt8(colour.g);
        writeUInt8(colour.b);
        writeUInt8(255);
        writeUInt16(0x8000);
    }
    // 8 bits, as the engine reads them: the 257th list takes index 0 again.
    m_gradientTable.emplace(&stops, m_gradientCounter++);
}

void SvgRTOut::setStyle(const SvgStyle& /*style*/)
{
}

void SvgRTOut::setColour(SvgRgb colour)
{
    if (!m_target.colourEnabled)
        return;
    colour = shown(colour);
    // Compared after greying, so colours of equal grey share a strip. m_paintValid keeps the
    // initial m_rgb from passing for a colour already written.
    if (colour == m_rgb && !m_gradient && m_paintValid)
        return;
    writePendingStrip();
    writeWord(Colour, uint32_t(colour.r) + 256u * colour.g + 65536u * colour.b);
    m_rgb = colour;
    m_gradient = nullptr;
    m_paintValid = true;
}

void SvgRTOut::strokeColourSet()
{
}

void SvgRTOut::setGradient(const SvgLinearGradient& gradient, const std::array<float, 3>& coefficients)
{
    writeGradientPaint(GradientPaint, gradient, coefficients.data(), coefficients.size());
}

void SvgRTOut::setRadialGradient(const SvgRadialGradient& gradient, const std::array<float, 11>& paint)
{
    writeGradientPaint(RadialPaint, gradient, paint.data(), paint.size());
}

void SvgRTOut::writeGradientPaint(Opcode opcode, const SvgGradient& gradient, const float* values, size_t count)
{
    // Zeros fill the unused places, so a linear paint's three values can be compared with the
    // eleven stored.
    std::array<float, 11> written{};
    std::copy(values, values + count, written.begin());
    if (!m_target.colourEnabled || (m_gradient == &gradient && m_coefficients == written))
        return;
    writePendingStrip();
    const auto found = m_gradientTable.find(&gradient.resolvedStops());
    if (found == m_gradientTable.end()) {
        m_context.job->error("Cannot find gradient definition");
        return;
    }
    // The spread takes the low 3 bits, the table index those above: index 2 with spread 1 gives
    // 17.
    writeWord(opcode, 8u * found->second + (uint32_t(gradient.spread) & 7u));
    for (size_t i = 0; i < count; ++i)
        writeFloat(values[i]);
    m_gradient = &gradient;
    m_coefficients = written;
    m_paintValid = true;
}

void SvgRTOut::flush()
{
    // With colours off no paint is written either, so one strip gathers the shapes until end().
    if (m_target.colourEnabled)
        writePendingStrip();
}

} // namespace Zelk::Cooker::Detail::Svg
