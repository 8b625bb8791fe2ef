/*
 * Splits a text at its dots and returns four numbers or nothing, never a partial result.
 */
#include "core/versions/VersionNumbers.h"

#include <QStringList>

namespace Zelk::Core {

std::optional<VersionNumbers> parseVersionNumbers(const QString& text)
{
    // Empty parts are kept so that "1.2..3.4" counts five and fails.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    VersionNumbers parsed;
    if (parts.size() != int(parsed.numbers.size()))
        return std::nullopt;
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        parsed.numbers[i] = parts[i].toUInt(&ok, 10);
        if (!ok)
            return std::nullopt;
    }
    return parsed;
}

} // namespace Zelk::Core
