#pragma once
// The NEON backend's flag word per operation code.

#include "linker/dyncl/OpCode.h"

#include <cstdint>

namespace Dyx::Linker::Detail::DynCl {

// The NEON backend's flag word of an operation code (OpFlag bits): operands read, value
// defined, side effects; unavailable for the codes the ARM64 emitter has no words for
// (Sar, Shr, the bit casts, the transcendental functions and Sample). No code is
// commutative: the allocation never swaps operands.
uint32_t neonOperationFlags(OpCode code);

} // namespace Dyx::Linker::Detail::DynCl
