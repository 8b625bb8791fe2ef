#include "core/versions/VersionNumbers.h"

#include <QStringList>

namespace Zelk::Core {

bool parseVersionNumbers(VersionNumbers& version, const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    VersionNumbers parsed;
    if (parts.size() != int(parsed.numbers.size()))
        return false;
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        parsed.numbers[i] = parts[i].toUInt(&ok, 10);
        if (!ok)
            return false;
    }
    version = parsed;
    return true;
}

} // namespace Zelk::Core
