#include "module/NumberConversions.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <type_traits>

namespace Zelk::Core {

namespace {

template<class T>
std::string writeNumber(T value, int precision)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream.precision(precision);
    stream << value;
    return stream.str();
}

// The common frame: empty text fails, nothing converted fails, a range error fails.
template<class T, class Convert>
T parseWith(const std::string& text, bool* ok, Convert convert)
{
    bool good = false;
    T result{};
    if (!text.empty()) {
        const char* begin = text.c_str();
        char* end = nullptr;
        errno = 0;
        bool rangeError = false;
        const T value = convert(begin, &end, rangeError);
        // The C library flags subnormal results as a range error too; only an overflow or
        // an underflow to zero loses the number.
        if constexpr (std::is_floating_point_v<T>)
            rangeError = rangeError || (errno == ERANGE && (value == T(0) || std::isinf(value)));
        else
            rangeError = rangeError || errno == ERANGE;
        if (end != begin && !rangeError) {
            good = true;
            result = value;
        }
    }
    if (ok)
        *ok = good;
    return result;
}

} // namespace

std::string doubleToString(double value, int precision)
{
    return writeNumber(value, precision < 0 ? 18 : precision);
}

std::string floatToString(float value, int precision)
{
    if (precision < 0)
        precision = std::fabs(value) == std::numeric_limits<float>::max() ? 10 : 9;
    return writeNumber(double(value), precision);
}

double parseDouble(const std::string& text, bool* ok)
{
    return parseWith<double>(text, ok, [](const char* b, char** e, bool&) { return std::strtod(b, e); });
}

int parseInt(const std::string& text, bool* ok)
{
    return parseWith<int>(text, ok, [](const char* b, char** e, bool& rangeError) {
        const long v = std::strtol(b, e, 10);
        rangeError = v < INT_MIN || v > INT_MAX;
        return int(v);
    });
}

unsigned int parseUInt(const std::string& text, bool* ok)
{
    return parseWith<unsigned int>(text, ok, [](const char* b, char** e, bool& rangeError) {
        const unsigned long v = std::strtoul(b, e, 10);
        const char* p = b;
        while (std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        // A leading minus wraps within 32 bits (-1 gives the largest value).
        const unsigned long magnitude = *p == '-' ? 0ul - v : v;
        rangeError = magnitude > UINT_MAX;
        return static_cast<unsigned int>(v);
    });
}

bool equalsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    return prefix.size() <= text.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace Zelk::Core

namespace Zelk::Module {

bool parseBool(const std::string& text, bool* ok)
{
    const bool isTrue = text == "1" || text == "true";
    const bool good = isTrue || text == "0" || text == "false";
    if (ok)
        *ok = good;
    return isTrue;
}

float parseFloat(const std::string& text, bool* ok)
{
    return Core::parseWith<float>(text, ok, [](const char* b, char** e, bool&) { return std::strtof(b, e); });
}

} // namespace Zelk::Module
