#pragma once

#include "linker/dyncl/OpCode.h"

#include <cstdint>

namespace Dyx::Linker::Detail::DynCl {

// The GLSL backend's operation flag word of a code (OpFlag of SseOperationFlags.h): operand
// and value bits, commutative codes, side effects, the CPU-side codes a fragment shader is
// never given (Unavailable) and the special values and shuffles written into their readers
// (NoCode).
uint32_t glslOperationFlags(OpCode code);

} // namespace Dyx::Linker::Detail::DynCl
