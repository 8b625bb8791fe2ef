/*
 * Turns description text into a boost::any whose held type follows from the type flag.
 * valueFromString picks a parser, the parsers split the text into components and read each one,
 * and the result is assigned only after everything has parsed, so a failure leaves the caller's
 * value unchanged.
 */
#include "package/io/description/ValueFromText.h"

#include "package/content/descriptions/DescType.h"
#include "core/text/ValueReaders.h"

#include <QStringList>

namespace Zelk::QLMDataControl {

namespace {

namespace Type = QLMData::Desc::Type;

// The count must match exactly: for N = 2, "1,2" passes, while "1" and "1,2,3" fail, as does
// "1,2," because split keeps the empty last part. On failure out may be partly written, so callers
// pass a local.
template <class T, int N>
bool parseComponents(const QString& text, QChar separator, Data::Vec<T, N>& out)
{
    const QStringList parts = text.split(separator);
    if (parts.size() != N)
        return false;
    // Read as a package's values are read: no NaN or infinity, no leading number of a word.
    for (int i = 0; i < N; ++i) {
        const std::string part = parts[i].toStdString();
        std::optional<T> component;
        if constexpr (std::is_same_v<T, int>)
            component = Core::readIntValue(part);
        else
            component = Core::readFloatValue(part);
        if (!component)
            return false;
        out[i] = *component;
    }
    return true;
}

template <class T, int N>
bool parseVec(const QString& text, QChar separator, boost::any& value)
{
    Data::Vec<T, N> vec;
    if (!parseComponents(text, separator, vec))
        return false;
    value = vec;
    return true;
}

// Components, then optionally "|" with the spot-colour book id and colour id.
template <int N>
bool parseColour(const QString& text, QChar separator, boost::any& value)
{
    // Without a bar the result is a plain Vec, with one a Color, so whoever reads the value must
    // be ready for both.
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return parseVec<float, N>(text, separator, value);
    Data::Color<Data::Vec<float, N>> colour;
    if (!parseComponents(text.left(bar), separator, colour.value))
        return false;
    const QString spot = text.mid(bar + 1);
    // Only the first separator splits the spot data: "5,a,b" gives book id 5 and colour id "a,b".
    // The book id must be an unsigned number.
    const qsizetype split = spot.indexOf(separator);
    if (split < 0)
        return false;
    bool ok = false;
    colour.spotColorBookId = spot.left(split).toUInt(&ok);
    if (!ok)
        return false;
    colour.spotColorId = spot.mid(split + 1).toStdString();
    value = colour;
    return true;
}

} // namespace

bool valueFromString(const QString& text, unsigned typeFlags, QChar separator, boost::any& value)
{
    switch (typeFlags) {
    case Type::INTEGER1:
        return parseVec<int, 1>(text, separator, value);
    case Type::INTEGER2:
        return parseVec<int, 2>(text, separator, value);
    case Type::INTEGER3:
        return parseVec<int, 3>(text, separator, value);
    case Type::INTEGER4:
        return parseVec<int, 4>(text, separator, value);
    case Type::GRAYSCALE:
    case Type::FLOAT1:
        return parseVec<float, 1>(text, separator, value);
    case Type::FLOAT2:
        return parseVec<float, 2>(text, separator, value);
    case Type::FLOAT3:
        return parseColour<3>(text, separator, value);
    case Type::COLOR:
    case Type::FLOAT4:
        return parseColour<4>(text, separator, value);
    case Type::BOOLEAN: {
        const std::optional<bool> flag = Core::readBoolValue(text.toStdString());
        if (!flag)
            return false;
        value = *flag;
        return true;
    }
    // Text is taken whole, separators and bars included, and an empty string is a valid value.
    case Type::STRING:
    case Type::PATH:
        value = text.toStdString();
        return true;
    default:
        return false;
    }
}

} // namespace Zelk::QLMDataControl
