#pragma once
// The first step both CPU register allocators take for each operation.

#include "linker/dyncl/Operation.h"

#include <cstdint>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

// The first step of the CPU backends' register allocators for operation `index` with its
// backend flag word: an operation the backend lacks is an internal error naming `backend`;
// the registers are cleared; a load nobody reads gets no code (false); otherwise the use
// cursors of the operation and of the operands it reads move on (true).
bool beginAllocationStep(std::vector<Operation>& ops, uint32_t index, uint32_t flags, const char* backend);

} // namespace Dyx::Linker::Detail::DynCl
