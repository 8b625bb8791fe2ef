#include "linker/dyncl/OperationSet.h"

#include "linker/dyncl/sse/SseOperationFlags.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace Dyx::Linker::Detail::DynCl {

namespace {

// By code, 0 to 72.
constexpr std::array<OperationFacts, opCodeCount> operationFactTable = {{
    {"Zero", 0, false, true},        {"AllOnes", 0, false, true},     {"Load", 0, true, true},
    {"Store", 1, true, false},       {"Move", 1, false, true},        {"MoveLane0", 2, false, true},
    {"UnpackLo64", 2, false, true},  {"UnpackHi64", 2, false, true},  {"UnpackLo32", 2, false, true},
    {"UnpackHi32", 2, false, true},  {"UnpackLo16", 2, false, true},  {"UnpackHi16", 2, false, true},
    {"UnpackLo8", 2, false, true},   {"UnpackHi8", 2, false, true},   {"Shuffle", 1, true, true},
    {"PackEven", 2, false, true},    {"PackOdd", 2, false, true},     {"ShlImm", 1, true, true},
    {"SarImm", 1, true, true},       {"ShrImm", 1, true, true},       {"Shl", 2, false, true},
    {"Sar", 2, false, true},         {"Shr", 2, false, true},         {"And", 2, false, true},
    {"AndNot", 2, false, true},      {"Or", 2, false, true},          {"Xor", 2, false, true},
    {"Not", 1, false, true},         {"Select", 3, false, true},      {"IntToFloat", 1, false, true},
    {"FloatToInt", 1, false, true},  {"AsInt", 1, false, true},       {"AsFloat", 1, false, true},
    {"Add", 2, false, true},         {"Sub", 2, false, true},         {"Mul", 2, false, true},
    {"Div", 2, false, true},         {"Rcp", 1, false, true},         {"Ln", 1, false, true},
    {"Log2", 1, false, true},        {"Exp2", 1, false, true},        {"Sin", 1, false, true},
    {"Cos", 1, false, true},         {"Atan2", 2, false, true},       {"Abs", 1, false, true},
    {"Neg", 1, false, true},         {"IAdd", 2, false, true},        {"ISub", 2, false, true},
    {"MulEvenU32", 2, false, true},  {"IMul", 2, false, true},        {"CmpEq", 2, false, true},
    {"CmpNe", 2, false, true},       {"CmpLt", 2, false, true},       {"CmpLe", 2, false, true},
    {"CmpGe", 2, false, true},       {"CmpGt", 2, false, true},       {"ICmpEq", 2, false, true},
    {"Ceil", 1, false, true},        {"Floor", 1, false, true},       {"RoundEven", 1, false, true},
    {"Trunc", 1, false, true},       {"Rsqrt", 1, false, true},       {"Min", 2, false, true},
    {"Max", 2, false, true},         {"IMin", 2, false, true},        {"IMax", 2, false, true},
    {"SelectItem", 0, true, false},  {"Gather", 1, true, true},       {"Sample", 1, true, true},
    {"Sqrt", 1, false, true},        {"LoopBegin", 0, true, false},   {"LoopEnd", 0, true, false},
    {"BreakIfNonZero", 1, true, false},
}};

} // namespace

const OperationFacts& operationFacts(OpCode code)
{
    const auto index = static_cast<uint32_t>(code);
    if (index >= opCodeCount)
        throw std::out_of_range("operation code");
    return operationFactTable[index];
}

uint32_t factFlags(const OperationFacts& facts)
{
    uint32_t flags = facts.definesValue ? OpFlag::DefinesValue : 0;
    for (uint32_t k = 0; k < facts.sources; ++k)
        flags |= OpFlag::ReadsOperand0 << k;
    return flags;
}

std::string describeOperation(const Operation& op, uint32_t index)
{
    if (op.opcode >= opCodeCount)
        return std::to_string(index) + " = ?" + std::to_string(op.opcode);
    const OperationFacts& facts = operationFacts(op.code());
    std::string text = std::to_string(index) + " = " + facts.name + ".w" + std::to_string(op.width);
    for (uint32_t k = 0; k < facts.sources; ++k)
        text += (k == 0 ? " #" : ", #") + (op.operand[k] == noOperation ? std::string("-") : std::to_string(op.operand[k]));
    if (op.code() == OpCode::Load || op.code() == OpCode::Store)
        text += " mem" + std::to_string(op.memoryKind()) + "[" + std::to_string(op.immediate) + "]";
    else if (facts.usesImmediate)
        text += " imm " + std::to_string(op.immediate);
    char flags[32];
    std::snprintf(flags, sizeof flags, " [flags 0x%X]", op.flags);
    return text + flags;
}

} // namespace Dyx::Linker::Detail::DynCl
