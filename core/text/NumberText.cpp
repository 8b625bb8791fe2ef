/*
 * Writes numbers in a fixed locale and reads them back in two ways. The Qt readers, which the
 * stream readers also use, refuse "1.5abc"; the C-library readers take 1.5 from it and ignore the
 * rest. Those share parseNumber, which drops the converted value when a lambda here or errno
 * reports a range error.
 */
#include "core/text/NumberText.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>

namespace Zelk::Core {

namespace {

constexpr int kDoubleDigits = 18;
constexpr int kFloatDigits = 9;

int doubleDigits(int precision)
{
    return precision < 0 ? kDoubleDigits : precision;
}

// With no precision given, the largest float is written as 3.402823466e+38 and not as
// 3.40282347e+38, which lies above it.
int floatDigits(float value, int precision)
{
    if (precision >= 0)
        return precision;
    // 9 digits round the largest finite float up to a text that overflows on reading.
    if (std::fabs(value) == std::numeric_limits<float>::max())
        return kFloatDigits + 1;
    return kFloatDigits;
}

std::string writeNumber(double value, int precision)
{
    std::ostringstream stream;
    // Keeps a global locale from bringing in a decimal comma or digit grouping.
    stream.imbue(std::locale::classic());
    stream.precision(precision);
    stream << value;
    return stream.str();
}

std::string nextPiece(std::istream& stream)
{
    std::string piece;
    // At the end of the stream, or at a second space in a row, the piece is empty and the number
    // reader fails with 0.
    std::getline(stream, piece, ' ');
    return piece;
}

} // namespace

QString doubleToQString(double value, int precision)
{
    return QString::number(value, 'g', doubleDigits(precision));
}

QString floatToQString(float value, int precision)
{
    return QString::number(double(value), 'g', floatDigits(value, precision));
}

QByteArray floatToQByteArray(float value, int precision)
{
    return QByteArray::number(double(value), 'g', floatDigits(value, precision));
}

std::string doubleToString(double value, int precision)
{
    return writeNumber(value, doubleDigits(precision));
}

std::string floatToString(float value, int precision)
{
    return writeNumber(double(value), floatDigits(value, precision));
}

double toDouble(const QString& text, bool* ok) { return text.toDouble(ok); }
double toDouble(const QByteArray& text, bool* ok) { return text.toDouble(ok); }
float toFloat(const QString& text, bool* ok) { return text.toFloat(ok); }
float toFloat(const QByteArray& text, bool* ok) { return text.toFloat(ok); }

double readDouble(std::istream& stream, bool* ok)
{
    return toDouble(QString::fromStdString(nextPiece(stream)), ok);
}

float readFloat(std::istream& stream, bool* ok)
{
    return toFloat(QString::fromStdString(nextPiece(stream)), ok);
}

double parseDouble(const std::string& text, bool* ok)
{
    return parseNumber<double>(text, ok, [](const char* b, char** e, bool&) { return std::strtod(b, e); });
}

int parseInt(const std::string& text, bool* ok)
{
    return parseNumber<int>(text, ok, [](const char* b, char** e, bool& rangeError) {
        const long v = std::strtol(b, e, 10);
        // Where long is wider than int, strtol converts 3000000000 without an error and only this
        // test catches it. Where it is not, strtol sets errno, which parseNumber checks.
        rangeError = v < INT_MIN || v > INT_MAX;
        return int(v);
    });
}

unsigned int parseUInt(const std::string& text, bool* ok)
{
    return parseNumber<unsigned int>(text, ok, [](const char* b, char** e, bool& rangeError) {
        const unsigned long v = std::strtoul(b, e, 10);
        // strtoul accepts a minus and negates the result, so the sign has to be looked for in the
        // text, behind the spaces strtoul skips.
        const char* p = b;
        while (std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        // A leading minus wraps within 32 bits (-1 gives the largest value).
        const unsigned long magnitude = *p == '-' ? 0ul - v : v;
        // With a 64-bit long, "-1" has magnitude 1 and passes, while "4294967296" and
        // "-4294967296" are refused.
        rangeError = magnitude > UINT_MAX;
        return static_cast<unsigned int>(v);
    });
}

} // namespace Zelk::Core
