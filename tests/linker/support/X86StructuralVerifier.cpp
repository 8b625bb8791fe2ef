/*
 * Decodes one compiled function with Capstone and collects a line of text for each rule it breaks,
 * so an empty result means no problem was found. One pass over the instructions checks mnemonics,
 * memory operands and stack accesses, and records branches, saves, restores and writes to
 * callee-saved registers. Branches and register writes are judged only after that pass, because a
 * target or a restore can lie further on than the instruction that depends on it. The helper
 * tables are keyed by calling-convention mode and hold 64-bit register names, so decoded names go
 * through canonicalRegister before they are looked up.
 */
#include "X86StructuralVerifier.h"

#include <capstone/capstone.h>

#include <cctype>
#include <map>
#include <set>

namespace Dyx::Linker::Detail::DynCl {

namespace {

// 32-bit and 64-bit names of one general register map to its 64-bit name.
std::string canonicalRegister(const char* name)
{
    // A null name, which Capstone gives for an invalid register, becomes an empty string. A memory
    // operand without a base register therefore matches no role register and is reported.
    std::string s = name ? name : "";
    // Turns eax into rax and ebp into rbp. This lets the 32-bit modes share the 64-bit names in
    // the register sets.
    if (s.size() == 3 && s[0] == 'e') {
        return "r" + s.substr(1);
    }
    // Handles the numbered registers: r10d, r10w and r10b all become r10. The digit test restricts
    // this to r8 to r15; XMM names fall through unchanged.
    if (s.size() >= 3 && s[0] == 'r' && (s.back() == 'd' || s.back() == 'w' || s.back() == 'b')
        && std::isdigit(static_cast<unsigned char>(s[1]))) {
        return s.substr(0, s.size() - 1);
    }
    return s;
}

// Exact names come from the table; compares are matched by shape, since the decoder folds the
// predicate into the name. The length test demands something between prefix and suffix, so cmpltps
// passes and a bare cmpps does not.
bool isAllowedMnemonic(const std::string& m)
{
    static const std::set<std::string> allowed = {
        "addps", "addss", "subps", "subss", "mulps", "mulss", "divps", "divss", "rcpps", "rcpss",
        "rsqrtps", "rsqrtss", "sqrtps", "sqrtss", "minps", "minss", "maxps", "maxss", "roundps",
        "roundss", "paddd", "psubd", "pmuludq", "pmulld", "pminsd", "pmaxsd", "pand", "pandn", "por",
        "pxor", "pcmpeqd", "punpcklqdq", "punpckhqdq", "punpckldq", "punpckhdq", "punpcklwd",
        "punpckhwd", "punpcklbw", "punpckhbw", "pshufd", "shufps", "pslld", "psrad", "psrld",
        "cvtdq2ps", "cvttps2dq", "movss", "movd", "movq", "movsd", "movaps", "movdqa", "movdqu",
        "mov", "movzx", "add", "and", "test", "jne", "jmp", "ret"};
    if (allowed.count(m) != 0) {
        return true;
    }
    // CMPPS and CMPSS print their predicate: cmpltps, cmpnleps, ...
    return m.size() > 5 && m.compare(0, 3, "cmp") == 0
        && (m.compare(m.size() - 2, 2, "ps") == 0 || m.compare(m.size() - 2, 2, "ss") == 0);
}

bool isSse41Mnemonic(const std::string& m)
{
    return m == "roundps" || m == "roundss" || m == "pmulld" || m == "pminsd" || m == "pmaxsd";
}

// Registers that may address memory: record A, record B, pool base, slot base, current
// image item and its pixel table of the mode, and the stack pointer.
std::set<std::string> baseRegisters(uint32_t mode)
{
    switch (mode) {
    case 1: return {"rdi", "rsi", "rax", "rcx", "r9", "r10", "rsp"};
    case 3: return {"rcx", "rdx", "rax", "r8", "r9", "r10", "rsp"};
    // Modes 0 and 2, the 32-bit code, listed under their 64-bit names.
    default: return {"rcx", "rdx", "rax", "rbx", "rsi", "rdi", "rsp"};
    }
}

std::set<std::string> calleeSaved(uint32_t mode)
{
    switch (mode) {
    case 1: return {"rbx", "rbp", "r12", "r13", "r14", "r15"};
    // Windows x64 also preserves RDI, RSI and XMM6 to XMM15, which System V leaves to the caller.
    // They must be listed here for writes to them to be checked.
    case 3: {
        std::set<std::string> saved = {"rbx", "rbp", "rdi", "rsi", "r12", "r13", "r14", "r15"};
        for (int i = 6; i < 16; ++i) {
            saved.insert("xmm" + std::to_string(i));
        }
        return saved;
    }
    default: return {"rbx", "rsi", "rdi", "rbp"};
    }
}

// Instruction indices, not byte offsets, of a register's save and restore; -1 means none has been
// seen.
struct SaveWindow {
    long save = -1;
    long restore = -1;
};

} // namespace

std::vector<std::string> verifyX86Function(const std::vector<uint8_t>& code, const X86FunctionShape& shape)
{
    std::vector<std::string> problems;
    const bool is64 = shape.mode == 1 || shape.mode == 3;
    csh handle = 0;
    if (cs_open(CS_ARCH_X86, is64 ? CS_MODE_64 : CS_MODE_32, &handle) != CS_ERR_OK) {
        // A failed open must return a problem, because callers read an empty list as success.
        return {"the decoder cannot be opened"};
    }
    // Operand details and cs_regs_access below are available only with this option on.
    cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
    cs_insn* insn = nullptr;
    // Decoding starts at address 0, so instruction addresses and branch targets are both offsets
    // into the function. Capstone stops at the first bytes it cannot decode, which makes the sum
    // of the lengths the offset of those bytes.
    const size_t count = cs_disasm(handle, code.data(), code.size(), 0, 0, &insn);
    size_t decoded = 0;
    for (size_t i = 0; i < count; ++i) {
        decoded += insn[i].size;
    }
    if (decoded != code.size()) {
        problems.push_back("bytes from offset " + std::to_string(decoded) + " do not decode");
    }

    const std::set<std::string> bases = baseRegisters(shape.mode);
    const std::set<std::string> saved = calleeSaved(shape.mode);
    std::set<uint64_t> starts;
    std::vector<std::pair<uint64_t, uint64_t>> branches;  // (at, target)
    std::map<std::string, SaveWindow> windows;
    std::vector<std::pair<long, std::string>> writes;     // (instruction, callee-saved register)
    for (size_t i = 0; i < count; ++i) {
        const cs_insn& in = insn[i];
        const std::string mnemonic = in.mnemonic;
        const std::string where = "offset " + std::to_string(in.address) + " (" + mnemonic + " " + in.op_str + "): ";
        starts.insert(in.address);
        if (!isAllowedMnemonic(mnemonic)) {
            problems.push_back(where + "instruction the backend never writes");
        }
        if (!shape.sse41 && isSse41Mnemonic(mnemonic)) {
            problems.push_back(where + "SSE4.1 instruction without SSE4.1");
        }
        const cs_x86& x86 = in.detail->x86;
        int stackStore = -1;  // operand index of a register saved to the stack
        bool stackLoad = false;
        for (uint8_t k = 0; k < x86.op_count; ++k) {
            const cs_x86_op& op = x86.operands[k];
            // Capstone reports the absolute target of a relative branch. It is only noted here,
            // since a forward target is not yet in starts.
            if (op.type == X86_OP_IMM && (mnemonic == "jne" || mnemonic == "jmp")) {
                branches.emplace_back(in.address, static_cast<uint64_t>(op.imm));
            }
            if (op.type != X86_OP_MEM) {
                continue;
            }
            const std::string base = canonicalRegister(cs_reg_name(handle, op.mem.base));
            const std::string index = op.mem.index == X86_REG_INVALID ? "" : canonicalRegister(cs_reg_name(handle, op.mem.index));
            if (bases.count(base) == 0) {
                problems.push_back(where + "memory base " + base + " is no role register");
            }
            // RBP is the gather index in all modes. It is callee-saved in all of them too, so code
            // that loads an index into it also needs a save and a restore.
            if (!index.empty() && index != "rbp") {
                problems.push_back(where + "memory index " + index + " is not the gather index");
            }
            if (base == "rsp") {
                // The whole operand has to fit, not just its first byte. In a 32-byte frame, a
                // 16-byte access at displacement 16 ends at 32 and passes, while one at 20 ends at
                // 36 and is reported.
                if (op.mem.disp < 0 || op.mem.disp + op.size > static_cast<int64_t>(shape.frameBytes)) {
                    problems.push_back(where + "stack access outside the frame of " + std::to_string(shape.frameBytes) + " bytes");
                }
                // A register stored to the stack has memory as operand 0 and the register as
                // operand 1, so 1 is the index of the saved register.
                if (k == 0 && x86.op_count == 2 && x86.operands[1].type == X86_OP_REG) {
                    stackStore = 1;
                } else if (k == 1) {
                    stackLoad = true;
                }
            }
        }
        if (stackStore >= 0) {
            const std::string reg = canonicalRegister(cs_reg_name(handle, x86.operands[stackStore].reg));
            // Only the first store opens the window; a later spill of the same register must not
            // move its start forward past writes already covered.
            if (saved.count(reg) != 0 && windows[reg].save < 0) {
                windows[reg].save = static_cast<long>(i);
            }
        }
        cs_regs read, written;
        uint8_t readCount = 0, writeCount = 0;
        // Asks the decoder for the written registers, which includes implicit ones that do not
        // appear as operands.
        if (cs_regs_access(handle, &in, read, &readCount, written, &writeCount) == CS_ERR_OK) {
            for (uint8_t k = 0; k < writeCount; ++k) {
                const std::string reg = canonicalRegister(cs_reg_name(handle, written[k]));
                if (saved.count(reg) == 0) {
                    continue;
                }
                // A load from the stack closes the window, and a later load moves the end on. It
                // is not listed as a write, as it would otherwise count against its own restore.
                if (stackLoad) {
                    windows[reg].restore = static_cast<long>(i);
                } else {
                    writes.emplace_back(static_cast<long>(i), reg);
                }
            }
        }
    }
    for (const auto& [at, target] : branches) {
        if (starts.count(target) == 0) {
            problems.push_back("offset " + std::to_string(at) + ": branch target " + std::to_string(target)
                               + " is no instruction of the function");
        }
    }
    for (const auto& [at, reg] : writes) {
        const auto it = windows.find(reg);
        // Both bounds are strict. With the save at instruction 2 and the restore at 40, a write at
        // 10 passes, while writes at 1 or 45 are reported, as is any write to a register lacking
        // either end.
        const bool inside = it != windows.end() && it->second.save >= 0 && it->second.save < at
            && it->second.restore > at;
        if (!inside) {
            problems.push_back("offset " + std::to_string(insn[at].address) + ": callee-saved " + reg
                               + " written outside its save and restore");
        }
    }
    // The instructions are released only now because the messages above still read their
    // addresses. With a count of zero there is no array to free.
    if (count > 0) {
        cs_free(insn, count);
    }
    cs_close(&handle);
    return problems;
}

} // namespace Dyx::Linker::Detail::DynCl
