#include "app/NameHints.h"

#include "core/text/NearNames.h"

namespace Vornik {

QString closestName(const QString& typed, const QStringList& names)
{
    const QStringList nearest = Zelk::Core::nearNames(typed, names);
    return nearest.size() == 1 ? nearest.front() : QString();
}

} // namespace Vornik
