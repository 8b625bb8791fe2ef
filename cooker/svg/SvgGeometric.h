#pragma once
// The base of the shapes of an SVG document, each bound to its style.

namespace Zelk::Cooker::Detail::Svg {

class SvgCommandList;
class SvgContext;
struct SvgJob;
struct SvgOutputTarget;
struct SvgStyle;

// A shape of the document, bound to the style in force when its element was read.
class SvgGeometric
{
public:
    explicit SvgGeometric(SvgStyle* style)
        : style(style)
    {
    }
    virtual bool prepare(SvgContext& context, SvgJob& job);
    virtual bool emitCommands(SvgCommandList& commands, SvgOutputTarget& target) = 0;
    virtual ~SvgGeometric() = default;

    SvgStyle* style; // not owned
};

} // namespace Zelk::Cooker::Detail::Svg
