#pragma once
// Register allocation of the shader backends, which never spill.

#include "linker/dyncl/OpCode.h"

#include <cstdint>

namespace Dyx::Linker::Detail::DynCl {

class CompileUnit;

// Register allocation of the shader backends (D3D1x, GLSL), which have registers enough
// never to spill: one forward pass over the unit's operations gives every value that
// needs code a register, reference-counted so that values folded into their readers
// (special values, shuffles, Abs/Neg, uniform loads: NoCode or uniform Load) keep their
// source's register alive. Fills destRegister, sourceRegister, location and the NoCode /
// Folded bits of every operation, the unit's register pool (a count per register, -1 when
// free) and an empty move list. A value defined before a loop and read last inside it keeps
// its register until the loop ends (the next iteration reads it again). Returns the high-water mark of the pool: the number of
// registers the code uses.
uint32_t allocateShaderRegisters(CompileUnit& unit, uint32_t (*operationFlags)(OpCode));

} // namespace Dyx::Linker::Detail::DynCl
