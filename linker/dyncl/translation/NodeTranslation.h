#pragma once
// A function graph's translation into the compiler's operation list (`translateFunction`).

#include <cstdint>

namespace Dyx::Vuv {
class ParameterBlockReader;
}

namespace Dyx::Linker::Detail::DynCl {

class CompilerBase;

// Loops whose iteration limit is 0 (or above this) stop after this many iterations, so
// that a loop whose exit condition never holds cannot hang the engine (the cap the cooker
// applies to explicit limits; loop counters are floats, exact up to it).
inline constexpr uint32_t unboundedLoopIterations = 16777216;

// Appends the operations of a function graph to the compiler's operation list: splits it
// into component entries (prepareFunction), numbers the state variables (random state,
// loop counters), translates every needed entry in evaluation order and stores the output
// components to MemOutput slots outputBase + j (nothing is stored in value-only mode; the
// caller takes the last entry's value). The compiler's FunctionState (output base,
// purpose, value-only mode) must be set first. Textures are the compiler's table when one
// is set, else the inputs of the function context's node (their header words).
void translateFunction(CompilerBase& compiler, const Vuv::ParameterBlockReader& function);

} // namespace Dyx::Linker::Detail::DynCl
