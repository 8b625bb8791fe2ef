#pragma once

#include <QByteArray>
#include <QString>

#include <istream>

namespace Zelk::Core {

// Number <-> text in the C locale, format 'g'. A negative precision asks for enough
// significant digits to read the same value back.
QString doubleToQString(double value, int precision = -1);
QString floatToQString(float value, int precision = -1);
QByteArray floatToQByteArray(float value, int precision = -1);

double toDouble(const QString& text, bool* ok = nullptr);
double toDouble(const QByteArray& text, bool* ok = nullptr);
float toFloat(const QString& text, bool* ok = nullptr);
float toFloat(const QByteArray& text, bool* ok = nullptr);

// Read the next space-separated piece of the stream (the space is consumed).
double readDouble(std::istream& stream, bool* ok = nullptr);
float readFloat(std::istream& stream, bool* ok = nullptr);

} // namespace Zelk::Core
