#pragma once
// Call stacks: capture return addresses (glibc's unwinder) and resolve them to function,
// offset, source file, line and module image (GCC's libbacktrace and dl_iterate_phdr).
#include <cstdint>
#include <string>

namespace Zelk::KRX::Platform {

// Return addresses of the calling thread, innermost first, without this function's own frame
// and `skip` further frames.
uint32_t captureStack(uint64_t* addresses, uint32_t max, uint32_t skip);

struct ResolvedAddress {
    std::string function; // "[NA]" when no symbol covers the address
    uint64_t offset = 0;  // from the symbol's start
    std::string file;     // "[NA]" without line information
    uint32_t line = 0;
    std::string module;   // "[NA]" when no loaded image holds the address
};

// One symbol reader for the process (libbacktrace keeps its state for the process's life).
class SymbolReader {
public:
    // False (once, for good) when the reader's state cannot be created.
    bool ready();
    ResolvedAddress resolve(uint64_t address);

private:
    void* m_state = nullptr;
    bool m_failed = false;
};

// Full path of the loaded image that holds the address, or empty.
std::string moduleOfAddress(uint64_t address);

} // namespace Zelk::KRX::Platform
