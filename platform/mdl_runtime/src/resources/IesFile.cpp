/*
 * Turns the text of an IES photometric file into angle lists and scaled candela values, checking
 * the numbers as they are read. parseIes first walks the keyword lines up to TILT=, then hands the
 * rest to Numbers, a cursor that only moves forward, so the order of the reads is the order of the
 * file layout and cannot be changed. The counts are bounded before they drive readAngles and the
 * candela loop. The first fault ends the parse with its text; data may be partly filled by then,
 * so use it only when the returned text is empty.
 */
#include "platform/mdl_runtime/src/resources/IesFile.h"

#include <charconv>
#include <cmath>
#include <cstddef>

namespace mdlrt {
namespace {

// Far above any real luminaire, low enough to keep a hostile header from allocating much.
constexpr long maxAngles = 100000;
constexpr long maxValues = 4000000;
constexpr std::size_t maxKeywordLines = 10000;

// Holds a view, not a copy, so the text must outlive it. Whitespace and commas separate numbers
// alike.
class Numbers {
public:
    explicit Numbers(std::string_view text) : m_text(text) {}
    bool next(double& value)
    {
        while (m_pos < m_text.size() && (std::isspace(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == ','))
            ++m_pos;
        if (m_pos >= m_text.size())
            return false;
        const char* begin = m_text.data() + m_pos;
        const char* end = m_text.data() + m_text.size();
        // std::from_chars takes no leading plus sign, so "+5" is parsed from the 5.
        if (*begin == '+')
            ++begin;
        const auto [ptr, ec] = std::from_chars(begin, end, value);
        // std::from_chars accepts "inf" and "nan"; the finite test refuses them before they reach
        // any range check.
        if (ec != std::errc() || !std::isfinite(value))
            return false;
        m_pos = std::size_t(ptr - m_text.data());
        return true;
    }
    bool nextCount(long& count, long limit)
    {
        double v = 0;
        // "37" and "37.0" pass; 37.5, 0 and anything above the limit fail. The range test must
        // precede the cast, since converting an out-of-range double to long is undefined.
        if (!next(v) || v != std::floor(v) || v < 1 || v > double(limit))
            return false;
        count = long(v);
        return true;
    }
    bool atEnd()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        return m_pos >= m_text.size();
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

bool readAngles(Numbers& numbers, long count, double lowest, double highest, std::vector<float>& angles)
{
    angles.clear();
    for (long i = 0; i < count; ++i) {
        double a = 0;
        if (!numbers.next(a) || a < lowest || a > highest || (!angles.empty() && a <= angles.back()))
            return false;
        angles.push_back(float(a));
    }
    return true;
}

} // namespace

std::string parseIes(std::string_view text, IesData& data)
{
    // Header lines up to and including "TILT=...".
    std::size_t pos = 0;
    std::string_view tilt;
    for (std::size_t lines = 0; pos < text.size(); ++lines) {
        if (lines > maxKeywordLines)
            return "too many header lines";
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // With CRLF line ends the carriage return is still on the line; untrimmed, "INCLUDE\r"
        // would not match "INCLUDE" below.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.substr(0, 5) == "TILT=") {
            tilt = line.substr(5);
            break;
        }
    }
    if (tilt.empty())
        return "no TILT line";
    // A TILT line that ends the text without a newline leaves pos at size + 1, where substr would
    // throw.
    if (pos > text.size())
        return "no photometric data after the TILT line";
    Numbers numbers(text.substr(pos));
    if (tilt == "INCLUDE") {
        double geometry = 0;
        long pairs = 0;
        if (!numbers.next(geometry) || !numbers.nextCount(pairs, maxAngles))
            return "damaged tilt data";
        // Read only to move the cursor to the header: 7 pairs mean 14 numbers to pass over.
        for (long i = 0; i < 2 * pairs; ++i) {
            double v = 0;
            if (!numbers.next(v))
                return "damaged tilt data";
        }
    }
    // A tilt file named on the line is only a lamp-orientation correction; it is not needed
    // for the distribution.
    double lamps = 0, lumens = 0, multiplier = 0;
    long verticalCount = 0, horizontalCount = 0;
    double photometricType = 0, units = 0, width = 0, length = 0, height = 0, ballast = 0, future = 0, watts = 0;
    if (!numbers.next(lamps) || !numbers.next(lumens) || !numbers.next(multiplier))
        return "damaged header numbers";
    if (!numbers.nextCount(verticalCount, maxAngles) || !numbers.nextCount(horizontalCount, maxAngles))
        return "invalid number of angles";
    // Counts of 3000 and 2000 each pass their own limit, but their 6,000,000 values are refused
    // here, ahead of the reserve.
    if (verticalCount * horizontalCount > maxValues)
        return "too many candela values";
    if (!numbers.next(photometricType) || !numbers.next(units) || !numbers.next(width) || !numbers.next(length) ||
        !numbers.next(height) || !numbers.next(ballast) || !numbers.next(future) || !numbers.next(watts))
        return "damaged header numbers";
    if (photometricType != 1 && photometricType != 2 && photometricType != 3)
        return "unknown photometric type";
    data.photometricType = int(photometricType);
    // Type C angles run from the nadir and around it; types A and B measure both from the
    // horizontal axis.
    const bool typeC = data.photometricType == 1;
    if (!(multiplier > 0) || !(ballast > 0))
        return "invalid candela multiplier or ballast factor";
    if (!readAngles(numbers, verticalCount, typeC ? 0 : -90, typeC ? 180 : 90, data.verticalAngles))
        return "invalid vertical angles";
    if (!readAngles(numbers, horizontalCount, typeC ? 0 : -90, typeC ? 360 : 90, data.horizontalAngles))
        return "invalid horizontal angles";
    data.candela.clear();
    data.candela.reserve(std::size_t(verticalCount * horizontalCount));
    // The vertical index runs fastest: with 3 vertical angles, i = 4 is horizontal 1, vertical 1.
    // A value of 100 with multiplier 2 and ballast 0.9 is stored as 180.
    for (long i = 0; i < verticalCount * horizontalCount; ++i) {
        double v = 0;
        if (!numbers.next(v))
            return "missing or damaged candela values";
        if (v < 0)
            return "negative candela value";
        data.candela.push_back(float(v * multiplier * ballast));
    }
    if (!numbers.atEnd())
        return "unexpected data after the candela values";
    return {};
}

} // namespace mdlrt
