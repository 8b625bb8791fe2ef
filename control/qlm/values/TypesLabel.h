#pragma once
// The readable names of a mask of QLM value types ("Float3 or Float4").

#include <QString>

namespace Zelk::QLMDataControl {

// The type names of a mask of QLM value types, lowest bit first, chained with the
// translated "%1 or %2"; bits without a name of their own are ignored. 0 gives "".
QString getTypesLabel(int types);

} // namespace Zelk::QLMDataControl
