#pragma once

// Shared pieces of the node records that the wiring passes write.

#include "linker/output/PieceWriter.h"
#include "linker/passes/FunctionTable.h"

#include <cstdint>

namespace Dyx::Linker::Detail {

// The fields of a node header word that the written records repeat.
struct WiringHeader
{
    uint8_t size = 0;            // (width exponent << 4) | height exponent
    bool functionDriven = false; // bit 16: the record ends with a function reference
    uint8_t d = 0;               // bits 20-21
    bool colour = false;         // bit 0 of the kind
};

WiringHeader wiringHeaderOf(uint32_t header);
// Reserves and writes a function reference: its word, or a reference to its piece.
void putWiringFunctionRef(PieceWriter& writer, const FunctionPieceRef& function);
// A node reference (kind 2) to a global node index; the room must be reserved.
void putWiringNodeRef(PieceWriter& writer, uint32_t node);

} // namespace Dyx::Linker::Detail
