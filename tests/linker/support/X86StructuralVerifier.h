#pragma once
// An independent check of the x86 machine code the dynamic compiler writes: decoding, instructions,
// frame.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

// What a compiled function may look like: its calling-convention mode (0 and 2 32-bit
// code, 1 and 3 64-bit code), whether SSE4.1 instructions are allowed and the bytes of the
// stack frame its prologue allocates (RSP-relative accesses must stay inside).
struct X86FunctionShape {
    uint32_t mode = 3;
    bool sse41 = true;
    uint32_t frameBytes = 0;
};

// Checks the machine code of one function with an independent decoder: every byte decodes
// and the lengths add up; only the mnemonics the SSE backend writes; no SSE4.1 instruction
// when the target lacks it; memory bases only the mode's role registers or RSP, indices
// only the gather index; RSP accesses inside the frame; branch targets on instructions of
// the function; callee-saved registers written only between their save and restore.
// Returns one line per problem; empty when the function is sound.
std::vector<std::string> verifyX86Function(const std::vector<uint8_t>& code, const X86FunctionShape& shape);

} // namespace Dyx::Linker::Detail::DynCl
