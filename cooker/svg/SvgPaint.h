#pragma once
// The fill and stroke paints of SVG shapes, solid or gradient.

#include "cooker/svg/SvgTypes.h"

#include <optional>
#include <string>

namespace Zelk::Cooker::Detail::Svg {

class SvgCommandList;
class SvgContext;
class SvgGeometricPolygon;
class SvgGradient;
struct SvgJob;
struct SvgOutputTarget;

// Paint of a shape's interior.
class SvgFill
{
public:
    virtual bool prepare(SvgContext& context, SvgJob& job);
    virtual bool emitCommands(SvgCommandList& commands, SvgOutputTarget& target);
    // The paint of the shape's interior; false when the paint cannot be expressed: the shape is
    // then painted black.
    virtual bool applyPaint(SvgCommandList& commands, SvgOutputTarget& target, const SvgGeometricPolygon& shape) = 0;
    // False for a paint that draws nothing, as a fill of "none" does.
    virtual bool paints() const;
    virtual ~SvgFill() = default;
};

class SvgFillSolid : public SvgFill
{
public:
    explicit SvgFillSolid(SvgRgb colour)
        : colour(colour)
    {
    }
    bool applyPaint(SvgCommandList& commands, SvgOutputTarget& target, const SvgGeometricPolygon& shape) override;

    SvgRgb colour;
};

class SvgFillGradient : public SvgFill
{
public:
    explicit SvgFillGradient(SvgGradient* gradient)
        : gradient(gradient)
    {
    }
    // Finds a gradient defined after the fill; one that is not there, or cannot be drawn,
    // refuses the document, naming it.
    bool prepare(SvgContext& context, SvgJob& job) override;
    bool applyPaint(SvgCommandList& commands, SvgOutputTarget& target, const SvgGeometricPolygon& shape) override;
    // A gradient without stops paints nothing.
    bool paints() const override;

    SvgGradient* gradient; // not owned
    std::string laterId;   // the id it names when no gradient before it has it
    // The colour written after the reference ("url(#g) #c03020"), painted when the document
    // has no gradient of that id; a fallback of "none" paints nothing then.
    bool hasFallback = false;
    std::optional<SvgRgb> fallback;
};

// Paint of a shape's outline.
class SvgStroke
{
public:
    virtual bool prepare(SvgContext& context, SvgJob& job);
    virtual bool emitCommands(SvgCommandList& commands, SvgOutputTarget& target);
    virtual bool applyPaint(SvgCommandList& commands, SvgOutputTarget& target) = 0;
    virtual bool isSolid() const;
    virtual SvgRgb colour() const;
    virtual ~SvgStroke() = default;
};

class SvgStrokeSolid : public SvgStroke
{
public:
    explicit SvgStrokeSolid(SvgRgb colour)
        : m_colour(colour)
    {
    }
    bool applyPaint(SvgCommandList& commands, SvgOutputTarget& target) override;
    bool isSolid() const override;
    SvgRgb colour() const override;

private:
    SvgRgb m_colour;
};

} // namespace Zelk::Cooker::Detail::Svg
