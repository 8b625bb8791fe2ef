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

// The names `typed` may stand for, in the order given: every name it begins ("qlm-graph-export"
// for each of the QLM graph export actions), else the closest one. Empty when there is none.
QStringList meantNames(const QString& typed, const QStringList& names);

// The hint naming them, ": did you mean 'a', 'b' or 'c'?"; empty when `meant` is.
QString didYouMean(const QStringList& meant);

} // namespace Vornik
