#pragma once
// Parses SVG "transform" and "gradientTransform" values into a matrix.

#include "cooker/svg/SvgTypes.h"

#include <list>
#include <string>

namespace Zelk::Cooker::Detail::Svg {

// A parser of one attribute value, given at construction.
class SvgAuxParser
{
public:
    explicit SvgAuxParser(std::string text)
        : m_text(std::move(text))
    {
    }
    virtual bool parse() = 0;
    bool result() const { return m_result; }

protected:
    ~SvgAuxParser() = default;

    std::string m_text;
    bool m_result = false;
};

// A "transform" or "gradientTransform" value: a list of matrix, translate, scale, rotate,
// skewX and skewY functions multiplied together in text order.
class SvgTransformParser final : public SvgAuxParser
{
public:
    using SvgAuxParser::SvgAuxParser;

    bool parse() override;
    // The product of the functions parsed; only meaningful when parse() returned true.
    const SvgMatrix3& matrix() const { return m_matrix; }

private:
    class Grammar;
    void onMatrix();
    void onTranslate();
    void onScale();
    void onRotate();
    void onSkewX();
    void onSkewY();
    void multiply(const SvgMatrix3& factor);

    SvgMatrix3 m_matrix;
    std::list<double> m_numbers;
};

} // namespace Zelk::Cooker::Detail::Svg
