#pragma once
// Numbers to text and back in the C locale, by default with the digits that read back the same.

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cmath>
#include <istream>
#include <string>
#include <type_traits>

namespace Zelk::Core {

// Number <-> text in the C locale, format 'g'. A negative precision asks for enough
// significant digits to read the same value back (18 for double, 9 for float).
QString doubleToQString(double value, int precision = -1);
QString floatToQString(float value, int precision = -1);
QByteArray floatToQByteArray(float value, int precision = -1);
std::string doubleToString(double value, int precision = -1);
std::string floatToString(float value, int precision = -1);

// Qt readers: the whole text (surrounding spaces aside) must be the number.
double toDouble(const QString& text, bool* ok = nullptr);
double toDouble(const QByteArray& text, bool* ok = nullptr);
float toFloat(const QString& text, bool* ok = nullptr);
float toFloat(const QByteArray& text, bool* ok = nullptr);

// Read the next space-separated piece of the stream (the space is consumed).
double readDouble(std::istream& stream, bool* ok = nullptr);
float readFloat(std::istream& stream, bool* ok = nullptr);

// C-library readers: leading spaces are skipped and the number may be followed by other
// text. They never throw: they return 0 and report failure through the optional flag.
double parseDouble(const std::string& text, bool* ok = nullptr);
int parseInt(const std::string& text, bool* ok = nullptr);
unsigned int parseUInt(const std::string& text, bool* ok = nullptr);

// The common frame of the C-library readers: empty text fails, nothing converted fails,
// a range error fails. `convert(begin, &end, rangeError)` runs one strto* function and may
// flag a range of its own.
template<class T, class Convert>
T parseNumber(const std::string& text, bool* ok, Convert convert)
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

} // namespace Zelk::Core
