#include "core/text/NearNames.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Zelk::Core {

namespace {

// Optimal string alignment distance: a swap of two neighbouring letters counts as one edit,
// the commonest slip of typing.
qsizetype editDistance(const QString& a, const QString& b)
{
    const qsizetype rows = a.size() + 1;
    const qsizetype columns = b.size() + 1;
    std::vector<qsizetype> d(static_cast<std::size_t>(rows * columns));
    const auto at = [&](qsizetype i, qsizetype j) -> qsizetype& { return d[static_cast<std::size_t>(i * columns + j)]; };
    for (qsizetype i = 0; i < rows; ++i)
        at(i, 0) = i;
    for (qsizetype j = 0; j < columns; ++j)
        at(0, j) = j;
    for (qsizetype i = 1; i < rows; ++i) {
        for (qsizetype j = 1; j < columns; ++j) {
            const qsizetype cost = a[i - 1] == b[j - 1] ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    }
    return at(rows - 1, columns - 1);
}

} // namespace

QStringList nearNames(const QString& typed, const QStringList& names)
{
    QStringList nearest;
    qsizetype nearestDistance = -1;
    for (const QString& name : names) {
        const qsizetype bound = std::clamp<qsizetype>(std::max(typed.size(), name.size()) / 3, 1, 3);
        // The distance is at least the difference of the lengths: a name read from a package
        // may be of any length, and its table would take its length times the other's.
        if (std::abs(typed.size() - name.size()) > bound)
            continue;
        const qsizetype distance = editDistance(typed, name);
        if (distance > bound || distance == 0)
            continue;
        if (nearestDistance < 0 || distance < nearestDistance) {
            nearest = QStringList{name};
            nearestDistance = distance;
        } else if (distance == nearestDistance && !nearest.contains(name)) {
            nearest << name;
        }
    }
    return nearest;
}

} // namespace Zelk::Core
