/*
 * Reads a transform list and multiplies its functions into one matrix. parse() runs a Grammar over
 * the text; each number matched goes to m_numbers, and once a whole function has matched, its
 * action takes the numbers, empties the list and multiplies its matrix into m_matrix. Actions
 * therefore run before the rest of the text is known to be good, and after a failed parse the
 * matrix may hold the product of the first functions. The last check is that the whole text was
 * used and every number is finite as a float.
 */
#include "cooker/svg/SvgTransformParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Zelk::Cooker::Detail::Svg {

namespace {

// The value of a matched number, independent of the process locale; out of range gives
// infinity (or 0 for a negative exponent).
double svgTransformNumber(const char* start, const char* end)
{
    const bool negative = *start == '-';
    // from_chars accepts no leading plus, so the sign is taken off here and put back at the end.
    if (*start == '+' || *start == '-')
        ++start;
    double value = 0.0;
    if (std::from_chars(start, end, value).ec == std::errc::result_out_of_range) {
        // from_chars leaves the value unchanged when out of range and does not tell which way, so
        // the exponent's sign decides: 1e-400 becomes 0 and 1e400 infinity.
        const char* exponent = std::find_if(start, end, [](char c) { return c == 'e' || c == 'E'; });
        const bool tiny = exponent + 1 < end && exponent[1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

} // namespace

// A recursive-descent matcher of the transform-list language. Every rule either matches and
// moves the position, or fails and leaves it where it was; optional groups and repetitions
// are greedy and never give back what they matched.
class SvgTransformParser::Grammar
{
public:
    Grammar(SvgTransformParser& owner, const char* text, size_t length)
        : m_owner(owner)
        , m_end(text + length)
        , m_at(text)
    {
    }

    // An empty or blank text matches too and leaves the identity matrix.
    bool transformList()
    {
        blanks();
        if (transform()) {
            while (true) {
                // The mark lies before the separator, so blanks after the last function are given
                // back and a trailing comma makes the final check fail.
                const char* mark = m_at;
                if (!(separator() && transform())) {
                    m_at = mark;
                    break;
                }
            }
        }
        blanks();
        return m_at == m_end && m_finite;
    }

private:
    using Action = void (SvgTransformParser::*)();

    bool transform()
    {
        // Each failed attempt restores the position, so the next keyword is tried at the same
        // place. No keyword is the start of another, so their order does not matter.
        return function("matrix", 6, 6, &SvgTransformParser::onMatrix)
            || function("translate", 1, 2, &SvgTransformParser::onTranslate)
            || function("scale", 1, 2, &SvgTransformParser::onScale)
            || function("rotate", 1, 3, &SvgTransformParser::onRotate)
            || function("skewX", 1, 1, &SvgTransformParser::onSkewX)
            || function("skewY", 1, 1, &SvgTransformParser::onSkewY);
    }

    // keyword blank* "(" blank* number, then the further numbers the function allows, each
    // after a separator: all of them (minimum == maximum), or optionally maximum - minimum
    // more as one group, then blank* ")".
    bool function(const char* keyword, int minimum, int maximum, Action action)
    {
        const char* mark = m_at;
        const size_t length = std::strlen(keyword);
        if (size_t(m_end - m_at) < length || std::memcmp(m_at, keyword, length) != 0)
            return false;
        m_at += length;
        blanks();
        if (!literal('(')) {
            m_at = mark;
            return false;
        }
        blanks();
        bool matched = number();
        for (int i = 1; matched && i < minimum; ++i)
            matched = separator() && number();
        if (matched && maximum > minimum) {
            // The optional numbers count together or not at all. For "rotate(30 5)" the group
            // fails at the missing third number, 5 is dropped from the list, and the match then
            // fails because ")" does not follow 30.
            const char* groupMark = m_at;
            const size_t numbersBefore = m_owner.m_numbers.size();
            bool group = true;
            for (int i = minimum; group && i < maximum; ++i)
                group = separator() && number();
            if (!group) {
                m_at = groupMark;
                m_owner.m_numbers.resize(numbersBefore);
            }
        }
        if (matched) {
            blanks();
            matched = literal(')');
        }
        if (!matched) {
            m_at = mark;
            // The next function must start with an empty list, since the actions read their
            // numbers by position.
            m_owner.m_numbers.clear();
            return false;
        }
        (m_owner.*action)();
        return true;
    }

    // blank+ ","? blank*  |  "," blank*
    bool separator()
    {
        const char* mark = m_at;
        // Blanks come first so that "1 , 2" counts as one separator. Two commas in a row do not
        // match, as no number follows the first.
        if (blanks()) {
            literal(',');
            blanks();
            return true;
        }
        if (literal(',')) {
            blanks();
            return true;
        }
        m_at = mark;
        return false;
    }

    // sign? (digits ("." digits?)? | "." digits) (("e" | "E") sign? digits)?
    bool number()
    {
        const char* start = m_at;
        const char* p = m_at;
        if (p < m_end && (*p == '+' || *p == '-'))
            ++p;
        const char* digitsStart = p;
        while (p < m_end && isDigit(*p))
            ++p;
        bool mantissa = p > digitsStart;
        if (p < m_end && *p == '.') {
            const char* fraction = p + 1;
            const char* q = fraction;
            while (q < m_end && isDigit(*q))
                ++q;
            // A lone "." is no number, but "5." and ".5" are.
            if (mantissa || q > fraction) {
                p = q;
                mantissa = true;
            }
        }
        if (!mantissa)
            return false;
        if (p < m_end && (*p == 'e' || *p == 'E')) {
            const char* q = p + 1;
            if (q < m_end && (*q == '+' || *q == '-'))
                ++q;
            const char* exponentDigits = q;
            while (q < m_end && isDigit(*q))
                ++q;
            // An "e" without digits is left unread: "2em" matches 2 and stops before the "e".
            if (q > exponentDigits)
                p = q;
        }
        m_owner.m_numbers.push_back(svgTransformNumber(start, p));
        // Numbers that are not finite as floats make the whole value unusable.
        if (!std::isfinite(float(m_owner.m_numbers.back())))
            m_finite = false;
        m_at = p;
        return true;
    }

    bool blanks()
    {
        const char* start = m_at;
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t'))
            ++m_at;
        return m_at > start;
    }

    bool literal(char c)
    {
        if (m_at < m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    SvgTransformParser& m_owner;
    const char* m_end;
    const char* m_at;
    bool m_finite = true;
};

namespace {

// Narrows the numbers to float and empties the list for the next function.
std::vector<float> svgTakeNumbers(std::list<double>& numbers)
{
    std::vector<float> values(numbers.begin(), numbers.end());
    numbers.clear();
    return values;
}

float svgRadians(float degrees)
{
    return degrees * 3.1415927f / 180.0f;
}

// Takes the upper two rows; the last row keeps its default 0 0 1, so the matrix stays affine.
SvgMatrix3 svgMatrixOf(float m00, float m01, float m02, float m10, float m11, float m12)
{
    SvgMatrix3 matrix;
    matrix.m[0] = m00;
    matrix.m[1] = m01;
    matrix.m[2] = m02;
    matrix.m[3] = m10;
    matrix.m[4] = m11;
    matrix.m[5] = m12;
    return matrix;
}

} // namespace

bool SvgTransformParser::parse()
{
    // The value ends at its first NUL character.
    const size_t length = std::strlen(m_text.c_str());
    // m_matrix is not reset here: one parser object serves one parse.
    Grammar grammar(*this, m_text.c_str(), length);
    m_result = grammar.transformList();
    return m_result;
}

void SvgTransformParser::multiply(const SvgMatrix3& factor)
{
    // The new factor goes on the right, so the last function in the text acts on a point first:
    // "translate(10) scale(2)" maps x = 3 to 6 and then to 16.
    m_matrix = m_matrix * factor;
}

void SvgTransformParser::onMatrix()
{
    const std::vector<float> n = svgTakeNumbers(m_numbers);
    // The text lists the matrix by columns, a b c d e f, while storage is by rows, hence the order
    // 0 2 4 / 1 3 5.
    multiply(svgMatrixOf(n[0], n[2], n[4], n[1], n[3], n[5]));
}

void SvgTransformParser::onTranslate()
{
    const std::vector<float> n = svgTakeNumbers(m_numbers);
    // A missing second number means no vertical shift.
    multiply(svgMatrixOf(1.0f, 0.0f, n[0], 0.0f, 1.0f, n.size() > 1 ? n[1] : 0.0f));
}

void SvgTransformParser::onScale()
{
    const std::vector<float> n = svgTakeNumbers(m_numbers);
    // A single number scales both axes.
    multiply(svgMatrixOf(n[0], 0.0f, 0.0f, 0.0f, n.size() > 1 ? n[1] : n[0], 0.0f));
}

void SvgTransformParser::onRotate()
{
    const std::vector<float> n = svgTakeNumbers(m_numbers);
    const float angle = svgRadians(n[0]);
    const float cx = n.size() > 2 ? n[1] : 0.0f;
    const float cy = n.size() > 2 ? n[2] : 0.0f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The first factor rotates and then moves by the centre; the second, which acts on the point
    // before it, moves the centre to the origin. With "rotate(90 10 0)" the point (11, 0) becomes
    // (1, 0), then (10, 1).
    multiply(svgMatrixOf(c, -s, cx, s, c, cy));
    multiply(svgMatrixOf(1.0f, 0.0f, -cx, 0.0f, 1.0f, -cy));
}

void SvgTransformParser::onSkewX()
{
    const std::vector<float> n = svgTakeNumbers(m_numbers);
    multiply(svgMatrixOf(1.0f, std::tan(svgRadians(n[0])), 0.0f, 0.0f, 1.0f, 0.0f));
}

void SvgTransformParser::onSkewY()
{
    const std::vector<float> n = svgTakeNumbers(m_numbers);
    multiply(svgMatrixOf(1.0f, 0.0f, 0.0f, std::tan(svgRadians(n[0])), 1.0f, 0.0f));
}

} // namespace Zelk::Cooker::Detail::Svg
