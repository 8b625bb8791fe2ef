#pragma once
// Per program token: how it is read and what it does to the stack, for verifier and interpreter.

#include "quelm/QuelmProgramTokens.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

// How a token is read and what it does to the stack; shared by the verifier and the
// interpreter.
enum class TokenForm : uint8_t {
    Unknown,
    Plain,       // the word is the token number alone
    PushWord,    // one data word follows
    Slot,        // operand: a slot of the slot block
    Sampler,     // operand: a sampler slot; the filtering bit may be set
    Jump,        // operand: signed forward distance
    JumpIf,
    SeedEnd,
    LoopOpen,    // the limit word follows
    LoopBack,    // operand: signed backward distance
    LoopClose,
    End,
};

struct TokenInfo {
    TokenForm form = TokenForm::Unknown;
    uint8_t pops = 0;
    uint8_t pushes = 0;
};

inline constexpr uint32_t programTokenCount = QUELM_TOKEN_POW + 1;

constexpr TokenInfo programTokenInfo(uint32_t token)
{
    switch (token) {
    case QUELM_TOKEN_END: return {TokenForm::End, 0, 0};
    case QUELM_TOKEN_PUSH_WORD: return {TokenForm::PushWord, 0, 1};
    case QUELM_TOKEN_DROP: return {TokenForm::Plain, 1, 0};
    case QUELM_TOKEN_DUP: return {TokenForm::Plain, 1, 2};
    case QUELM_TOKEN_OVER: return {TokenForm::Plain, 2, 3};
    case QUELM_TOKEN_LOAD: return {TokenForm::Slot, 0, 1};
    case QUELM_TOKEN_STORE: return {TokenForm::Slot, 1, 1};
    case QUELM_TOKEN_NEG: case QUELM_TOKEN_NOT: case QUELM_TOKEN_RANDOM: case QUELM_TOKEN_ABS:
    case QUELM_TOKEN_FLOOR: case QUELM_TOKEN_CEIL: case QUELM_TOKEN_COS: case QUELM_TOKEN_SIN:
    case QUELM_TOKEN_SQRT: case QUELM_TOKEN_TAN: case QUELM_TOKEN_LN: case QUELM_TOKEN_EXP:
    case QUELM_TOKEN_EXP2: case QUELM_TOKEN_LOG2:
        return {TokenForm::Plain, 1, 1};
    case QUELM_TOKEN_ADD: case QUELM_TOKEN_SUB: case QUELM_TOKEN_MUL: case QUELM_TOKEN_DIV:
    case QUELM_TOKEN_MOD: case QUELM_TOKEN_MIN: case QUELM_TOKEN_MAX: case QUELM_TOKEN_LESS:
    case QUELM_TOKEN_GREATER: case QUELM_TOKEN_EQUAL: case QUELM_TOKEN_NOT_EQUAL: case QUELM_TOKEN_AND:
    case QUELM_TOKEN_OR: case QUELM_TOKEN_ATAN2: case QUELM_TOKEN_POW:
        return {TokenForm::Plain, 2, 1};
    case QUELM_TOKEN_CARTESIAN: return {TokenForm::Plain, 2, 2};
    case QUELM_TOKEN_JUMP: return {TokenForm::Jump, 0, 0};
    case QUELM_TOKEN_JUMP_IF: return {TokenForm::JumpIf, 1, 0};
    case QUELM_TOKEN_RANDOM_INIT: return {TokenForm::Plain, 0, 0};
    case QUELM_TOKEN_SEED_INHERIT: case QUELM_TOKEN_SEED_REPLACE: return {TokenForm::SeedEnd, 1, 0};
    case QUELM_TOKEN_LOAD_INT: case QUELM_TOKEN_LOAD_BOOL: return {TokenForm::Slot, 0, 1};
    case QUELM_TOKEN_PUSH_ZERO: case QUELM_TOKEN_PUSH_ONE: return {TokenForm::Plain, 0, 1};
    case QUELM_TOKEN_SAMPLE_GRAY: return {TokenForm::Sampler, 2, 1};
    case QUELM_TOKEN_SAMPLE_COLOR: return {TokenForm::Sampler, 2, 4};
    case QUELM_TOKEN_LOOP_OPEN: return {TokenForm::LoopOpen, 0, 0};
    case QUELM_TOKEN_LOOP_BACK: return {TokenForm::LoopBack, 0, 0};
    case QUELM_TOKEN_LOOP_CLOSE: return {TokenForm::LoopClose, 0, 0};
    default: return {};
    }
}

// The parts of one token word.
struct TokenWord {
    uint32_t token;     // low byte
    uint32_t flags;     // second byte
    uint32_t operand;   // high half

    explicit TokenWord(uint32_t word) : token(word & 0xFFu), flags((word >> 8) & 0xFFu), operand(word >> 16) {}
    int32_t distance() const { return static_cast<int16_t>(operand); }
};

} // namespace Vornik::QuelmCpu
