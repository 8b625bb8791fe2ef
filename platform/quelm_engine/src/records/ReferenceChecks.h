#pragma once
// The checks of node, piece and function references, for references read from pieces.

#include "platform/quelm_engine/src/records/RecordReader.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

// The checks RecordReader applies to the references it reads, for references read from
// pieces (FX-map trees hold child pieces and functions). Each fails through the record's
// reader with a message and returns false.

// A node number among the record's node's dependencies.
bool checkNodeReference(RecordReader& record, uint32_t node);
// Native code: a 16-byte boundary inside the code piece; function programs: a 4-aligned
// buffer offset past the header where a sound program starts.
bool checkFunctionReference(RecordReader& record, FunctionRef function);
// A buffer offset past the header with at least minSize bytes behind it.
bool checkPieceReference(RecordReader& record, uint32_t offset, uint32_t minSize = 0);

} // namespace Vornik::QuelmCpu
