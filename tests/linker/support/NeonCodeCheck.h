#pragma once

// Checks of a NEON allocation without running its code: the register contents followed
// record by record through the emission order.

#include "linker/dyncl/Operation.h"
#include "tests/linker/support/Arm64Decoding.h"

#include <cstdint>
#include <string>
#include <vector>

namespace LinkerTest {

// Follows what every register and spill slot holds through the moves and operations in
// emission order (loops to a fixed point, exits merged after the loop) and reports every
// operation that reads an operand from a place that does not hold its value at that point,
// and every result placed where the instruction's words would overwrite a source too early.
std::vector<std::string> neonAllocationProblems(const std::vector<Dyx::Linker::Detail::DynCl::Operation>& ops,
                                                const std::vector<Dyx::Linker::Detail::DynCl::MoveRecord>& moves);

} // namespace LinkerTest
