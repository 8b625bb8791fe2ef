#pragma once
// Sorts node URLs in interface order: other nodes first, then inputs and outputs in graph order.

#include <QList>
#include <QUrl>

namespace Zelk::QLMDataControl {

// Node URLs in interface order: first every URL that names no input or output node, in
// the order given; then the input nodes in the order of their graph's inputs, then the
// output nodes in the order of its outputs. A bridge that names no input or output of its
// graph goes last, in the order given.
QList<QUrl> sortNodeUrlsByInterface(const QList<QUrl>& urls);

} // namespace Zelk::QLMDataControl
