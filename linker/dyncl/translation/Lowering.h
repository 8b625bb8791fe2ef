#pragma once
// The function graphs' maths as backend operations, native where available, else expanded.

#include "linker/dyncl/OpCode.h"

#include <cstdint>

namespace Dyx::Linker::Detail::DynCl {

class CompilerBase;

// What sinCos computes: cosine, sine, or cosine in lanes 0 and 2 with sine in lanes 1 and 3
// (one evaluation for tangents and polar coordinates).
enum class SinCosMode : uint32_t { Cosine = 0, Sine = 1, CosineSine = 2 };

// The mathematical functions of the function graphs as operations of the compiler's
// backend: the backend's own operation where it has one (its flag table, SSE4.1 rules
// included), else an expansion into simpler operations over the built-in constants. Every
// routine appends its operations in a fixed order and returns the operation holding the
// result. Widths are the compiler's default width unless a routine takes one.
// valueClass arguments are the class flags of Operation::flags (RecordFlag::Class*), which
// only typed backends read.
class Lowering
{
public:
    explicit Lowering(CompilerBase& compiler);

    uint32_t abs(uint32_t a);
    uint32_t neg(uint32_t a);
    // Complement of a boolean mask.
    uint32_t notMask(uint32_t a);
    // ~a & b of boolean masks.
    uint32_t andNot(uint32_t a, uint32_t b);
    // Per lane: mask ? a : b.
    uint32_t select(uint32_t mask, uint32_t a, uint32_t b, uint32_t valueClass);
    uint32_t floor(uint32_t a);
    uint32_t ceil(uint32_t a);
    uint32_t trunc(uint32_t a, uint32_t width);
    // 0 for a <= 0 on the expanding backends.
    uint32_t ln(uint32_t a);
    uint32_t log2(uint32_t a);
    // The argument is clamped to [-126, 126] on the expanding backends.
    uint32_t exp2(uint32_t a);
    // 0 when floor(a / ln 2) <= -127, +infinity when it exceeds 127.
    uint32_t exp(uint32_t a, uint32_t valueClass);
    // 0 when a is 0, and for a negative base with a non-integral exponent.
    uint32_t pow(uint32_t a, uint32_t b, uint32_t valueClass);
    uint32_t sinCos(SinCosMode mode, uint32_t a, uint32_t width);
    // The bits of an integer as a float: no operation where lanes are untyped.
    uint32_t asFloat(uint32_t a);

    // Slots of the classes 0-3 (inputs, bindings, class-2 words, variables) by packed slot;
    // raises the function context's counter of the class to cover the slot.
    uint32_t loadClassSlot(uint32_t slotClass, uint32_t packedSlot, uint32_t valueClass);
    // Returns value.
    uint32_t storeClassSlot(uint32_t slotClass, uint32_t value, uint32_t packedSlot);

    // Two-source operation at the default width.
    uint32_t binary(OpCode code, uint32_t a, uint32_t b, uint32_t flags = 0);
    uint32_t unary(OpCode code, uint32_t a, uint32_t immediate = 0, uint32_t flags = 0);
    uint32_t constant(uint32_t k);

private:
    uint32_t op(OpCode code, uint32_t width, uint32_t a, uint32_t b = 0xFFFFFFFF, uint32_t immediate = 0,
                uint32_t flags = 0);
    uint32_t constant(uint32_t k, uint32_t width);
    // rounded with the sign bit of a ORed in.
    uint32_t withSignOf(uint32_t rounded, uint32_t a, uint32_t width);
    // Floor (up false) or ceil (up true) of a through truncation, for a backend without them.
    uint32_t roundFromTruncation(uint32_t a, bool up);
    // rounded where |a| < 2^23, else a itself (already integral, infinite or NaN).
    uint32_t keepLarge(uint32_t rounded, uint32_t a, uint32_t width);
    // x * v + constant k.
    uint32_t multiplyAdd(uint32_t x, uint32_t v, uint32_t k);
    void countSlot(uint32_t slotClass, uint32_t packedSlot);

    CompilerBase& m_compiler;
};

} // namespace Dyx::Linker::Detail::DynCl
