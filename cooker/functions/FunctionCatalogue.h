#pragma once
// Lookup of the built-in function descriptions by function code, and back.

namespace Zelk::QLMData::Desc {
struct Function;
}

namespace Zelk::Cooker::Detail {

// The built-in description of function code code (0 to 86) from the process-wide function
// library, which keeps it alive for the life of the process; null for any other code.
const QLMData::Desc::Function* functionByCode(int code);

// The function code of a node's description; -1 for a node without one.
int functionCodeOf(const QLMData::Desc::Function* function);

} // namespace Zelk::Cooker::Detail
