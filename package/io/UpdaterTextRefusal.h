#pragma once
// The package text that the format updaters' DOM parser is not given.

#include <QByteArray>
#include <QString>

#include <optional>

namespace Zelk::QLMDataControl {

// Deeper documents are refused before any walk over them.
constexpr int UpdaterMaxDepth = 256;

// Why a text is refused and where.
struct TextRefusal
{
    QString reason;
    int line = 1;
    int column = 0;
};

// The refusal of text past the counts of a package (attributes of an element, elements, what
// one graph holds), whose elements lie deeper than maxDepth, or whose entities expand beyond
// their bounds; none for other text, also when it is not well-formed (the DOM parser names
// that). The counts over the bytes first, then a stream pass, because the DOM parser's time
// grows with the square of the depth and it expands every reference as it goes (and the
// stream pass's with the square of an element's attributes).
std::optional<TextRefusal> updaterTextRefusal(const QByteArray& text, int maxDepth = UpdaterMaxDepth);

} // namespace Zelk::QLMDataControl
