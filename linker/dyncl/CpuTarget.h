#pragma once
// The target of the CPU backends, made from the link's code-generation level.

#include <cstdint>

namespace Dyx::Linker::Detail::DynCl {

// Target of the CPU backends, made from the link's code-generation level.
struct CpuTarget {
    uint32_t sse41 = 0; // 1: SSE4.1 instructions may be used
    uint32_t mode = 0;  // calling convention: 0 and 2 32-bit, 1 System V x86-64, 3 Windows x64

    bool is64Bit() const { return mode == 1 || mode == 3; }
};

} // namespace Dyx::Linker::Detail::DynCl
