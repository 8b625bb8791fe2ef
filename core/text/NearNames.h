#pragma once
// The names close to a mistyped one, for the "did you mean" of a message.

#include <QString>
#include <QStringList>

namespace Zelk::Core {

// The names of `names` nearest to `typed`: at the smallest edit distance (insertions,
// deletions, substitutions and swaps of neighbours), which must lie within a third of the
// longer word (at least 1, at most 3), in the order given. Empty when none is that close;
// `typed` itself is never among them.
QStringList nearNames(const QString& typed, const QStringList& names);

} // namespace Zelk::Core
