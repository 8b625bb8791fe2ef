/*
 * Passes number formatting on to Core and Base64 to QByteArray, returning std::string.
 */
#include "mdl/wrapper/TextFunctions.h"

#include "core/text/NumberText.h"

#include <QByteArray>

namespace Zelk::IRay {

std::string doubleToString(double value, int precision)
{
    return Core::doubleToQString(value, precision).toStdString();
}

std::string floatToString(float value, int precision)
{
    return Core::floatToQByteArray(value, precision).toStdString();
}

std::string toBase64(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

std::string fromBase64(const std::string& text)
{
    // QByteArray skips characters outside the Base64 alphabet by default, so malformed text gives
    // some bytes and no error.
    return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

} // namespace Zelk::IRay
