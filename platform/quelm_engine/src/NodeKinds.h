#pragma once
// The filter name of a node record's kind byte, null for kinds the linker never writes.

#include <cstdint>

namespace Vornik::QuelmCpu {

// Filter name of a node record's kind byte (without the 0x80 image-source mark), or null
// for a kind the linker never writes (its fallback kinds become uniform colour).
const char* nodeKindName(uint8_t kind);

} // namespace Vornik::QuelmCpu
