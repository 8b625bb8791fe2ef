#pragma once
// Names the package element a position of its XML text falls in, as a line says where a value stands.

#include <QString>

class QIODevice;

namespace Zelk::QLMDataControl {

// "graph 'colour', node 3, parameter "intensity"": the graphs, nodes, operands and parameters
// enclosing the element that starts at the given line and column of the document the device
// holds, outermost first, each named by the identifier, uid or name read before that position;
// empty when none encloses it or the device cannot be read again from its start. Reads the
// document up to the position only.
QString describeElementPlace(QIODevice& device, qint64 line, qint64 column);

} // namespace Zelk::QLMDataControl
