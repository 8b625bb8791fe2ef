/*
 * Matches what was typed against known names, by prefix first and by edit distance only when no
 * prefix fits, and words the matches as a question.
 */
#include "app/NameHints.h"

#include "core/text/NearNames.h"

namespace Vornik {

QString closestName(const QString& typed, const QStringList& names)
{
    const QStringList nearest = Zelk::Core::nearNames(typed, names);
    return nearest.size() == 1 ? nearest.front() : QString();
}

QStringList meantNames(const QString& typed, const QStringList& names)
{
    QStringList begun;
    for (const QString& name : names)
        if (name.size() > typed.size() && name.startsWith(typed))
            begun << name;
    // Every non-empty name starts with an empty text, so that case ends here and is never compared
    // by distance.
    if (!begun.isEmpty() || typed.isEmpty())
        return begun;
    const QString closest = closestName(typed, names);
    return closest.isEmpty() ? QStringList() : QStringList{closest};
}

QString didYouMean(const QStringList& meant)
{
    if (meant.isEmpty())
        return QString();
    QStringList quoted;
    for (const QString& name : meant)
        quoted << QStringLiteral("'%1'").arg(name);
    const QString last = quoted.takeLast();
    // A single name stands alone, without a comma or "or".
    return QStringLiteral(": did you mean %1?")
        .arg(quoted.isEmpty() ? last : quoted.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last);
}

} // namespace Vornik
