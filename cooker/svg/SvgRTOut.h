#pragma once
// Writes the binary command list that the engine draws an SVG document from.

#include "cooker/svg/SvgCommandList.h"
#include "cooker/svg/SvgTypes.h"

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

namespace Zelk::Cooker::Detail::Svg {

class SvgGradient;

class SvgContext;
struct SvgOutputTarget;

// Writes the binary command list the engine draws: each command is a 32-bit word with the
// opcode in its low 3 bits and its argument above, then its payload, every value padded to
// its size. Geometry is normalised to the document and clipped to the unit square;
// coordinates are 16-bit fractions of the document (0 the left or top edge, 65535 the right
// or bottom edge). Consecutive fills of one paint share one strip.
class SvgRTOut final : public SvgCommandList
{
public:
    enum Opcode : uint32_t {
        End = 0,
        Strip = 1,
        Polyline = 2,
        Colour = 3,
        GradientDefinition = 4,
        GradientPaint = 5,
        RadialPaint = 6
    };

    SvgRTOut(SvgContext& context, SvgOutputTarget& target);

    void begin() override;
    void end() override;
    void fillPolygon(const SvgGeometricPolygon& polygon) override;
    void strokePolygon(const SvgGeometricPolygon& polygon) override;
    void defineGradient(const std::list<SvgGradientStop>& stops) override;
    void setStyle(const SvgStyle& style) override;
    void setColour(SvgRgb colour) override;
    void strokeColourSet() override;
    void setGradient(const SvgLinearGradient& gradient, const std::array<float, 3>& coefficients) override;
    void setRadialGradient(const SvgRadialGradient& gradient, const std::array<float, 11>& paint) override;
    void flush() override;

    // A normalised coordinate as written: clamped to [0, 1], times 65535, rounded; NaN is 0.
    static uint16_t fixedPoint(float value);
    // Sutherland-Hodgman against x >= 0, x <= 1, y >= 0, y <= 1 (the border is inside); an
    // open contour gains no intersection on the segment from its last point to its first.
    static void clipToUnitSquare(std::vector<SvgVector2>& points, bool closed);

private:
    struct StripVertex
    {
        uint16_t x = 0;
        uint16_t y = 0;
    };

    SvgVector2 normalise(SvgVector2 point) const;
    SvgRgb shown(SvgRgb colour) const;
    // The strip's triangles clipped to the unit square, appended to the pending strip.
    void writeStrip(const std::vector<SvgVector2>& vertices, const std::vector<uint16_t>& stripIndices);
    void appendVertex(SvgVector2 point, bool& duplicateNext);
    void repeatLastVertex(bool& duplicateNext);
    void writePendingStrip();
    void writeGradientPaint(Opcode opcode, const SvgGradient& gradient, const float* values, size_t count);
    void writeWord(uint32_t opcode, uint32_t argument);
    void writeUInt16(uint16_t value);
    void writeUInt8(uint8_t value);
    void writeFloat(float value);

    SvgContext& m_context;
    SvgOutputTarget& m_target;
    float m_scaleX;
    float m_scaleY;
    SvgRgb m_rgb;
    // The gradient paint last written and its values; none after a colour.
    const SvgGradient* m_gradient = nullptr;
    std::array<float, 11> m_coefficients{};
    bool m_paintValid = false;
    int32_t m_pendingKind = 0;
    std::vector<StripVertex> m_pending;
    uint8_t m_gradientCounter = 0;
    std::map<const std::list<SvgGradientStop>*, uint8_t> m_gradientTable;
    std::vector<SvgVector2> m_clipped;
};

} // namespace Zelk::Cooker::Detail::Svg
