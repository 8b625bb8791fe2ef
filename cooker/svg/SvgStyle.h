#pragma once
// The style state of SVG elements and the copy-on-write stack that holds it.

#include "cooker/svg/SvgTypes.h"

#include <list>
#include <vector>

namespace Zelk::Cooker::Detail::Svg {

class SvgFill;
class SvgStroke;

// The style state of one element. Records are never changed once a geometric object has
// captured one, and live as long as the style stack.
struct SvgStyle
{
    SvgMatrix3 matrix;            // user space to document space
    SvgFill* fill = nullptr;      // not owned; null: no fill
    SvgStroke* stroke = nullptr;  // not owned; null: no stroke
    bool evenOdd = false;
    float strokeWidth = 1.0f; // user units
    int lineJoin = 0;         // SvgPen::Join
    int lineCap = 0;          // SvgPen::Cap
    float miterLimit = 4.0f;
    bool displayed = true; // false below an element of "display: none"
    bool visible = true;   // "visibility"
};

// One push per element start, one pop per element end; an element that sets a style
// attribute gets a record of its own through editableTop (copy on write).
class SvgStyleStack
{
public:
    explicit SvgStyleStack(SvgFill* defaultFill);
    SvgStyleStack(const SvgStyleStack&) = delete;
    SvgStyleStack& operator=(const SvgStyleStack&) = delete;

    void push();
    void pop();
    SvgStyle* top() const { return m_stack.back(); }
    SvgStyle* editableTop();
    size_t depth() const { return m_stack.size(); }
    size_t recordCount() const { return m_records.size(); }

private:
    std::vector<SvgStyle*> m_stack;
    std::list<SvgStyle> m_records;
};

} // namespace Zelk::Cooker::Detail::Svg
