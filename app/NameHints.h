// The "did you mean" hint of a mistyped action or option name.
#pragma once

#include <QString>
#include <QStringList>

namespace Vornik {

// The one name of `names` close enough to `typed` to be what was meant: at the smallest
// edit distance (insertions, deletions, substitutions and swaps of neighbours) and within a
// third of the longer word (at least 1, at most 3). Empty when none is that close, or when
// two names are equally close.
QString closestName(const QString& typed, const QStringList& names);

} // namespace Vornik
