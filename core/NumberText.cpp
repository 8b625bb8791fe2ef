/*
 * Converts numbers to text that reads back to the same value, and parses them from strings or from
 * space-separated streams.
 */
#include "core/NumberText.h"

#include <cmath>
#include <limits>
#include <string>

namespace Zelk::Core {

namespace {

constexpr int kDoubleDigits = 18;
constexpr int kFloatDigits = 9;

// An explicit precision is used as given, 0 included. The largest float would read 3.40282347e+38
// with 9 digits, above its true value; the tenth digit gives 3.402823466e+38.
int floatDigits(float value, int precision)
{
    if (precision >= 0)
        return precision;
    // 9 digits round the largest finite float up to a text that overflows on reading.
    if (std::fabs(value) == std::numeric_limits<float>::max())
        return kFloatDigits + 1;
    return kFloatDigits;
}

// Only a space separates pieces: "1  2" gives "1", "" and "2", and a line break stays inside its
// piece. An empty piece, also returned at the end of the stream, converts to 0 with ok false.
std::string nextPiece(std::istream& stream)
{
    std::string piece;
    std::getline(stream, piece, ' ');
    return piece;
}

} // namespace

QString doubleToQString(double value, int precision)
{
    return QString::number(value, 'g', precision < 0 ? kDoubleDigits : precision);
}

QString floatToQString(float value, int precision)
{
    return QString::number(double(value), 'g', floatDigits(value, precision));
}

QByteArray floatToQByteArray(float value, int precision)
{
    return QByteArray::number(double(value), 'g', floatDigits(value, precision));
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

} // namespace Zelk::Core
