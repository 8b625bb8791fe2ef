/*
 * Writes numbers as text and converts bytes to and from Base64 through QByteArray.
 */
#include "mdl/sdk/TextFunctions.h"

#include <QByteArray>

#include <cfloat>
#include <cmath>

namespace Zelk::IRay {

std::string doubleToString(double value, int precision)
{
    return QByteArray::number(value, 'g', precision < 0 ? 18 : precision).toStdString();
}

std::string floatToString(float value, int precision)
{
    // Nine digits round FLT_MAX up to 3.40282347e+38, just above the largest float; ten give
    // 3.402823466e+38, which stays below it. fabs covers the negative end too.
    if (precision < 0)
        precision = std::fabs(value) == FLT_MAX ? 10 : 9;
    return QByteArray::number(double(value), 'g', precision).toStdString();
}

std::string toBase64(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

std::string fromBase64(const std::string& text)
{
    return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

} // namespace Zelk::IRay
