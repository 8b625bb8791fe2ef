#pragma once

#include "linker/dyncl/OpCode.h"

#include <cstdint>

namespace Dyx::Linker::Detail::DynCl {

// The D3D1x backend's operation flag word of a code (OpFlag of SseOperationFlags.h):
// operand and value bits, commutative codes, side effects, the codes a pixel shader lacks
// (Unavailable) and those folded into their readers' operands (NoCode).
uint32_t d3d1xOperationFlags(OpCode code);

} // namespace Dyx::Linker::Detail::DynCl
