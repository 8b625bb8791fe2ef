#pragma once
// Names an element the package reader passed over: where it stands and what its place takes.

#include "data/xml/XmlDataReader.h"

#include <QString>

class QIODevice;

namespace Zelk::QLMDataControl {

// "element 'conection' is no element of 'connections', in graph 'colour', node 3: did you mean
// 'connection'?": the element, the one it stands in, the graph, node and parameter or operand
// it stands in (read again from the device), and the nearest names that place takes (or all of
// them when none is near and they are few).
QString skippedElementLine(const Data::XmlDataReader::SkippedElement& element, QIODevice& device);

} // namespace Zelk::QLMDataControl
