#pragma once
// The flag words of operation codes for the two shader backends, D3D1x and GLSL.

#include "linker/dyncl/OpCode.h"

#include <cstdint>

namespace Dyx::Linker::Detail::DynCl {

// Operation flag words (OpFlag of SseOperationFlags.h) of the two shader backends: operand
// and value bits, commutative codes and side effects as the operation set gives them, plus
// per backend the codes a pixel shader is never given (Unavailable) and the special values
// and shuffles folded into their readers' operands (NoCode).
uint32_t d3d1xOperationFlags(OpCode code);
uint32_t glslOperationFlags(OpCode code);

} // namespace Dyx::Linker::Detail::DynCl
