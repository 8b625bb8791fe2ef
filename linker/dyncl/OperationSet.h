#pragma once
// What every backend agrees on about an operation code, and its one-line diagnostic form.

#include "linker/dyncl/OpCode.h"
#include "linker/dyncl/Operation.h"

#include <cstdint>
#include <string>

namespace Dyx::Linker::Detail::DynCl {

// What every backend agrees on about an operation code, whatever it emits for it.
struct OperationFacts {
    const char* name;     // "Add", "Load", ...
    uint8_t sources;      // operands read: 0 to 3
    bool usesImmediate;   // slot, shift count, selector, label, texture or element size
    bool definesValue;    // false for Store and the loop marks
};

const OperationFacts& operationFacts(OpCode code);
// The flags (OpFlag) the facts give an operation on every backend: ReadsOperand0 on for each
// operand it reads, and DefinesValue when it defines one.
uint32_t factFlags(const OperationFacts& facts);

// One line for diagnostics: "12 = Add.w4 #3, #7 [flags 0x10000]"; loads and stores name
// their memory kind and slot.
std::string describeOperation(const Operation& op, uint32_t index);

} // namespace Dyx::Linker::Detail::DynCl
