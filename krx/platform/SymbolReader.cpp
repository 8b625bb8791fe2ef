#include "krx/platform/SymbolReader.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <backtrace.h>
#include <cxxabi.h>
#include <link.h>
#include <unistd.h>
#include <unwind.h>

namespace Zelk::KRX::Platform {

namespace {

void symbolReaderIgnoreError(void*, const char*, int) {}

std::string symbolDemangled(const char* name)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && demangled ? demangled : name;
    std::free(demangled);
    return result;
}

struct SymbolLookup {
    ResolvedAddress* out;
    bool haveSymbol = false;
    bool haveLine = false;
};

void symbolFromTable(void* data, uintptr_t pc, const char* name, uintptr_t value, uintptr_t)
{
    auto* lookup = static_cast<SymbolLookup*>(data);
    if (!name)
        return;
    lookup->out->function = symbolDemangled(name);
    lookup->out->offset = pc + 1 - value; // from the return address, not the call
    lookup->haveSymbol = true;
}

int symbolFromDebugInfo(void* data, uintptr_t, const char* file, int line, const char* function)
{
    auto* lookup = static_cast<SymbolLookup*>(data);
    if (file && !lookup->haveLine) {
        lookup->out->file = file;
        lookup->out->line = static_cast<uint32_t>(line);
        lookup->haveLine = true;
        if (!lookup->haveSymbol && function) {
            lookup->out->function = symbolDemangled(function);
            lookup->haveSymbol = true;
        }
    }
    return 0; // the innermost inlined frame comes last; keep the first (outermost) answer
}

struct ModuleSearch {
    uint64_t address;
    std::string path;
};

int moduleVisit(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<ModuleSearch*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        const uint64_t start = info->dlpi_addr + header.p_vaddr;
        if (search->address >= start && search->address < start + header.p_memsz) {
            search->path = info->dlpi_name ? info->dlpi_name : "";
            if (search->path.empty()) { // the program itself
                char buffer[4096];
                const ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
                search->path = size > 0 ? std::string(buffer, static_cast<size_t>(size)) : "";
            }
            return 1;
        }
    }
    return 0;
}

struct StackWalk {
    uint64_t* addresses;
    uint32_t max;
    uint32_t skip; // frames still to pass over
    uint32_t kept;
};

_Unwind_Reason_Code stackWalkStep(_Unwind_Context* context, void* data)
{
    auto* walk = static_cast<StackWalk*>(data);
    const uint64_t ip = _Unwind_GetIP(context);
    if (ip == 0)
        return _URC_END_OF_STACK;
    if (walk->skip > 0) {
        --walk->skip;
        return _URC_NO_REASON;
    }
    walk->addresses[walk->kept++] = ip;
    return walk->kept < walk->max ? _URC_NO_REASON : _URC_END_OF_STACK;
}

} // namespace

// The unwinder of libgcc directly: glibc's backtrace() may be wrapped by sanitizers, which
// would add frames of their own.
__attribute__((noinline)) uint32_t captureStack(uint64_t* addresses, uint32_t max, uint32_t skip)
{
    if (max == 0)
        return 0;
    // The first frame reported is this function's own.
    StackWalk walk{addresses, max, skip + 1, 0};
    _Unwind_Backtrace(stackWalkStep, &walk);
    asm volatile(""); // no tail call: this frame must exist while walking
    return walk.kept;
}

std::string moduleOfAddress(uint64_t address)
{
    ModuleSearch search{address, {}};
    dl_iterate_phdr(moduleVisit, &search);
    return search.path;
}

bool SymbolReader::ready()
{
    if (!m_state && !m_failed) {
        m_state = backtrace_create_state(nullptr, 1, symbolReaderIgnoreError, nullptr);
        m_failed = m_state == nullptr;
    }
    return m_state != nullptr;
}

ResolvedAddress SymbolReader::resolve(uint64_t address)
{
    ResolvedAddress resolved;
    resolved.function = "[NA]";
    resolved.file = "[NA]";
    SymbolLookup lookup{&resolved};
    auto* state = static_cast<backtrace_state*>(m_state);
    // A return address points after the call: look up the call instruction itself.
    const uintptr_t pc = address ? address - 1 : 0;
    backtrace_syminfo(state, pc, symbolFromTable, symbolReaderIgnoreError, &lookup);
    backtrace_pcinfo(state, pc, symbolFromDebugInfo, symbolReaderIgnoreError, &lookup);
    const std::string module = moduleOfAddress(address);
    resolved.module = module.empty() ? "[NA]" : module;
    return resolved;
}

} // namespace Zelk::KRX::Platform
