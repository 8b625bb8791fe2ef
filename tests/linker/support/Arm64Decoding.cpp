/*
 * Turns AArch64 words into text with capstone and checks the mnemonics against a fixed list. The
 * check works on the decoded text alone, where an empty string is the one sign of failure, so if
 * capstone cannot be opened every word is reported as not decoding.
 */
#include "tests/linker/support/Arm64Decoding.h"

#include <capstone/capstone.h>

#include <set>
#include <sstream>

namespace LinkerTest {

std::vector<std::string> decodeArm64(std::span<const uint32_t> words)
{
    std::vector<std::string> out(words.size());
    csh handle;
    if (cs_open(CS_ARCH_ARM64, CS_MODE_ARM, &handle) != CS_ERR_OK)
        return out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        cs_insn* insn = nullptr;
        const uint32_t word = words[i];
        // Instructions are stored low byte first: ret, 0xD65F03C0, becomes C0 03 5F D6.
        uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
        // Each word is decoded on its own, so a bad one does not stop the rest. The address 4 * i
        // makes branch targets print as byte offsets from the first word.
        if (cs_disasm(handle, bytes, 4, 4 * i, 1, &insn) == 1) {
            out[i] = std::string(insn[0].mnemonic) + " " + insn[0].op_str;
            // An instruction without operands would otherwise read "ret " with a trailing space.
            while (!out[i].empty() && out[i].back() == ' ')
                out[i].pop_back();
            cs_free(insn, 1);
        }
    }
    cs_close(&handle);
    return out;
}

std::vector<std::string> arm64CodeProblems(std::span<const uint32_t> words)
{
    static const std::set<std::string> allowed = {
        "movi", "mov", "ins", "dup", "zip1", "zip2", "uzp1", "uzp2", "trn1", "ext", "rev64", "shl", "sshr", "ushr",
        "ushl", "and", "bic", "orr", "eor", "mvn", "bsl", "scvtf", "fcvtzs", "fadd", "fsub", "fmul", "fdiv", "frecpe",
        "fabs", "fneg", "add", "sub", "mul", "umull", "fcmeq", "fcmgt", "fcmge", "cmeq", "frintp", "frintm", "frintn",
        "frintz", "frsqrte", "fminnm", "fmaxnm", "smin", "smax", "fsqrt", "ldr", "str", "movz", "movk", "umov", "cbnz",
        "b", "ret"};
    std::vector<std::string> problems;
    const std::vector<std::string> text = decodeArm64(words);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A new stream for each word keeps std::hex from reaching the next index.
        std::ostringstream where;
        where << "word " << i << " (0x" << std::hex << words[i] << ")";
        if (text[i].empty()) {
            problems.push_back(where.str() + " does not decode");
            continue;
        }
        // Without a space find gives npos and substr keeps the whole text, as for "ret".
        const std::string mnemonic = text[i].substr(0, text[i].find(' '));
        if (!allowed.count(mnemonic))
            problems.push_back(where.str() + " is " + text[i]);
    }
    return problems;
}

} // namespace LinkerTest
