// Memory operands of loads and stores per kind and calling-convention mode, each written
// into an ADDPS/ADDSS and checked by bytes, decoder text and the recorded reference.
#include "linker/dyncl/sse/SseMemoryOperands.h"

#include <capstone/capstone.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {
namespace {

std::string decodeFirst(const std::vector<uint8_t>& bytes, bool is64)
{
    csh handle = 0;
    std::string text;
    if (cs_open(CS_ARCH_X86, is64 ? CS_MODE_64 : CS_MODE_32, &handle) != CS_ERR_OK) {
        return text;
    }
    cs_insn* insn = nullptr;
    if (cs_disasm(handle, bytes.data(), bytes.size(), 0, 1, &insn) == 1) {
        if (insn[0].size == bytes.size()) {
            text = std::string(insn[0].mnemonic) + " " + insn[0].op_str;
        }
        cs_free(insn, 1);
    }
    cs_close(&handle);
    return text;
}

TEST(SseMemoryOperands, AddressEachKindPerMode)
{
    struct Row {
        const char* name;
        uint32_t mode;
        MemoryKind kind;
        uint32_t immediate;
        uint32_t width;
        uint32_t laneBits;
        std::vector<uint8_t> bytes;
        const char* text;
        uint32_t referenceKind;
        uint64_t referenceValue;
    };
    using K = MemoryKind;
    const std::vector<Row> rows = {
        {"output mode 3", 3, K::MemOutput, 2, 4, 0, {0x0F, 0x58, 0x4A, 0x40}, "addps xmm1, xmmword ptr [rdx + 0x40]", 0, 0},
        {"output mode 1", 1, K::MemOutput, 2, 4, 0, {0x0F, 0x58, 0x4E, 0x40}, "addps xmm1, xmmword ptr [rsi + 0x40]", 0, 0},
        {"output far", 3, K::MemOutput, 7, 4, 0, {0x0F, 0x58, 0x8A, 0x90, 0x00, 0x00, 0x00}, "addps xmm1, xmmword ptr [rdx + 0x90]", 0, 0},
        {"spill", 3, K::MemSpill, 3, 4, 0, {0x0F, 0x58, 0x4C, 0x24, 0x30}, "addps xmm1, xmmword ptr [rsp + 0x30]", 0, 0},
        {"built-in constant", 3, K::MemBuiltinConstant, 5, 4, 0, {0x0F, 0x58, 0x49, 0x70}, "addps xmm1, xmmword ptr [rcx + 0x70]", 0, 0},
        {"built-in constant 6", 1, K::MemBuiltinConstant, 6, 1, 0, {0x0F, 0x58, 0x8F, 0x80, 0x00, 0x00, 0x00}, "addps xmm1, xmmword ptr [rdi + 0x80]", 0, 0},
        {"pool scalar", 3, K::MemConstantPool, 9, 1, 0, {0xF3, 0x0F, 0x58, 0x88, 0x00, 0x00, 0x00, 0x40}, "addss xmm1, dword ptr [rax + 0x40000000]", 11, 9},
        {"pool packed", 3, K::MemConstantPool, 9, 4, 0, {0x0F, 0x58, 0x88, 0x00, 0x00, 0x00, 0x40}, "addps xmm1, xmmword ptr [rax + 0x40000000]", 11, 9},
        {"input", 3, K::MemInput, 8 * 4 + 1, 1, 0, {0xF3, 0x41, 0x0F, 0x58, 0x48, 0x24}, "addss xmm1, dword ptr [r8 + 0x24]", 0, 0},
        {"input mode 1", 1, K::MemInput, 8 * 4 + 1, 2, 0, {0x0F, 0x58, 0x49, 0x24}, "addps xmm1, xmmword ptr [rcx + 0x24]", 0, 0},
        {"parameter lane 2", 3, K::MemParameter, 77, 1, 2, {0xF3, 0x41, 0x0F, 0x58, 0x88, 0x02, 0x00, 0x00, 0x40}, "addss xmm1, dword ptr [r8 + 0x40000002]", 7, 77},
        {"variable table", 3, K::MemTable9, 5 * 4 + 2, 4, 0, {0x41, 0x0F, 0x58, 0x88, 0x00, 0x00, 0x00, 0x40}, "addps xmm1, xmmword ptr [r8 + 0x40000000]", 10, 7},
        {"binding table", 1, K::MemTable7, 4, 1, 0, {0xF3, 0x0F, 0x58, 0x89, 0x00, 0x00, 0x00, 0x40}, "addss xmm1, dword ptr [rcx + 0x40000000]", 8, 1},
        {"seed", 3, K::MemSeed, 0, 4, 0, {0x0F, 0x58, 0x4A, 0x10}, "addps xmm1, xmmword ptr [rdx + 0x10]", 0, 0},
        {"generator constant", 3, K::MemGeneratorConstant, 3, 4, 0, {0x0F, 0x58, 0x89, 0xE0, 0x03, 0x00, 0x00}, "addps xmm1, xmmword ptr [rcx + 0x3e0]", 0, 0},
        {"sampler field", 3, K::MemSampler, 16, 4, 0, {0x41, 0x0F, 0x58, 0x49, 0x10}, "addps xmm1, xmmword ptr [r9 + 0x10]", 0, 0},
        {"32-bit input", 0, K::MemInput, 4, 1, 0, {0xF3, 0x0F, 0x58, 0x4B, 0x04}, "addss xmm1, dword ptr [ebx + 4]", 0, 0},
        {"32-bit output", 2, K::MemOutput, 1, 4, 0, {0x0F, 0x58, 0x4A, 0x30}, "addps xmm1, xmmword ptr [edx + 0x30]", 0, 0},
        {"unlisted kind", 3, static_cast<MemoryKind>(13), 0, 4, 0, {0x0F, 0x58, 0x4A, 0x20}, "addps xmm1, xmmword ptr [rdx + 0x20]", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool is64 = row.mode == 1 || row.mode == 3;
        X86Code code;
        X86Encoder encoder(code, is64);
        encoder.sse(SseInstr::Addps, 1,
                    sseMemoryOperand(row.mode, static_cast<uint32_t>(row.kind), row.immediate, row.width, row.laneBits, 16));
        EXPECT_EQ(code.bytes(), row.bytes);
        EXPECT_EQ(decodeFirst(code.bytes(), is64), row.text);
        if (row.referenceKind == 0) {
            EXPECT_TRUE(code.references().empty());
        } else {
            ASSERT_EQ(code.references().size(), 1u);
            EXPECT_EQ(code.references()[0].position, code.bytes().size() - 4);
            EXPECT_EQ(code.references()[0].kind, row.referenceKind);
            EXPECT_EQ(code.references()[0].value, row.referenceValue);
        }
    }
}

} // namespace
} // namespace Dyx::Linker::Detail::DynCl
