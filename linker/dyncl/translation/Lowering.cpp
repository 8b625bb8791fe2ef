/*
 * Appends backend operations for one mathematical function at a time and returns the operation
 * that holds the result. Where the compiler reports a native operation it is used; otherwise the
 * function is expanded over built-in constants. The expansions do not branch: they compute both
 * sides of a case and pick one per lane with all-ones or all-zero masks. They build on each other:
 * log2 falls back on ln, pow runs through ln and exp, and the rounding routines share the repairs
 * for signs and large values. Loads and stores of class slots also raise the counters of the
 * function context, if there is one.
 */
#include "linker/dyncl/translation/Lowering.h"

#include "linker/dyncl/CompileUnit.h"
#include "linker/dyncl/CompilerBase.h"
#include "linker/dyncl/translation/FunctionContext.h"

namespace Dyx::Linker::Detail::DynCl {

namespace {

// Built-in constants by index (their bits are in quelm/QuelmBuiltinConstants.h).
enum LoweringConstant : uint32_t {
    // Each First and Last pair bounds a run of polynomial coefficients. The expansions start at
    // Last and step down to First, so a run has to stay contiguous and ordered by rising power.
    BuiltinSignMask = 2,
    BuiltinQuarter = 3,
    BuiltinHalf = 4,
    BuiltinOne = 5,
    BuiltinTwo = 6,
    BuiltinSinCosPhases = 11,
    BuiltinInverseTwoPi = 12,
    BuiltinTwoPi = 13,
    BuiltinSineU3 = 15,
    BuiltinSineU5 = 16,
    BuiltinSineU7 = 17,
    BuiltinExp2SeriesFirst = 22,
    BuiltinExp2SeriesLast = 26,
    BuiltinLogPolyFirst = 27,
    BuiltinLogPolyLast = 35,
    BuiltinLn2High = 36,
    BuiltinLn2Low = 37,
    BuiltinInverseLn2 = 38,
    BuiltinExpPolyFirst = 39,
    BuiltinExpPolyLast = 44,
    BuiltinLn2 = 45,
    BuiltinSignAndMantissa = 47,
    BuiltinHalfExponent = 48,
    BuiltinInfinity = 49,
    BuiltinExponent126 = 55,
    BuiltinExponent127 = 56,
};

} // namespace

Lowering::Lowering(CompilerBase& compiler)
    : m_compiler(compiler)
{
}

// The third operand is fixed to noOperation here, so a three-operand operation such as Select goes
// to appendOperation directly.
uint32_t Lowering::op(OpCode code, uint32_t width, uint32_t a, uint32_t b, uint32_t immediate, uint32_t flags)
{
    return m_compiler.appendOperation(code, width, a, b, noOperation, immediate, flags);
}

uint32_t Lowering::binary(OpCode code, uint32_t a, uint32_t b, uint32_t flags)
{
    return op(code, m_compiler.defaultWidth(), a, b, 0, flags);
}

uint32_t Lowering::unary(OpCode code, uint32_t a, uint32_t immediate, uint32_t flags)
{
    return op(code, m_compiler.defaultWidth(), a, noOperation, immediate, flags);
}

uint32_t Lowering::constant(uint32_t k)
{
    return m_compiler.namedConstant(k, m_compiler.defaultWidth());
}

uint32_t Lowering::constant(uint32_t k, uint32_t width)
{
    return m_compiler.namedConstant(k, width);
}

// Operands are computed into locals first: the order of the appended operations is fixed
// (C++ leaves the evaluation order of call arguments open).

uint32_t Lowering::abs(uint32_t a)
{
    if (m_compiler.available(OpCode::Abs))
        return unary(OpCode::Abs, a);
    const uint32_t sign = constant(BuiltinSignMask);
    // AndNot complements its first operand, so the mask has to come first: ~sign & a clears the
    // sign bit and keeps the rest of a.
    return binary(OpCode::AndNot, sign, a);
}

uint32_t Lowering::neg(uint32_t a)
{
    if (m_compiler.available(OpCode::Neg))
        return unary(OpCode::Neg, a);
    const uint32_t sign = constant(BuiltinSignMask);
    // Flipping the sign bit leaves the magnitude exact and also turns 0 into -0.
    return binary(OpCode::Xor, a, sign);
}

uint32_t Lowering::notMask(uint32_t a)
{
    if (m_compiler.available(OpCode::Not))
        return unary(OpCode::Not, a, 0, RecordFlag::ClassBoolean);
    const uint32_t ones = m_compiler.allOnesValue();
    // This is a complement only for bits, not for truth values: a lane has to be all ones or all
    // zeros for the result to be a mask again.
    return binary(OpCode::Xor, a, ones, RecordFlag::ClassBoolean);
}

uint32_t Lowering::andNot(uint32_t a, uint32_t b)
{
    if (m_compiler.available(OpCode::AndNot))
        return binary(OpCode::AndNot, a, b, RecordFlag::ClassBoolean);
    const uint32_t zero = m_compiler.zeroValue();
    // Here a is the selecting mask: zero where it is set, b elsewhere. This equals ~a & b as long
    // as each lane of a is all ones or all zeros.
    return m_compiler.appendOperation(OpCode::Select, m_compiler.defaultWidth(), a, zero, b, 0,
                                      RecordFlag::ClassBoolean);
}

uint32_t Lowering::select(uint32_t mask, uint32_t a, uint32_t b, uint32_t valueClass)
{
    if (m_compiler.available(OpCode::Select))
        return m_compiler.appendOperation(OpCode::Select, m_compiler.defaultWidth(), mask, a, b, 0, valueClass);
    // The bitwise merge relies on full-lane masks. A lane holding 1 instead of all ones would mix
    // bits of both values.
    const uint32_t taken = binary(OpCode::And, mask, a);
    const uint32_t other = binary(OpCode::AndNot, mask, b);
    return binary(OpCode::Or, taken, other);
}

uint32_t Lowering::floor(uint32_t a)
{
    return m_compiler.available(OpCode::Floor) ? unary(OpCode::Floor, a) : roundFromTruncation(a, false);
}

uint32_t Lowering::ceil(uint32_t a)
{
    return m_compiler.available(OpCode::Ceil) ? unary(OpCode::Ceil, a) : roundFromTruncation(a, true);
}

uint32_t Lowering::roundFromTruncation(uint32_t a, bool up)
{
    // Truncation is one too high for negative non-integers, one too low for positive ones.
    const uint32_t t = unary(OpCode::IntToFloat, unary(OpCode::FloatToInt, a));
    // For floor(-2.5), t is -2 and a < t sets the mask; ANDed with the bits of 1.0 it gives 1.0,
    // and -2 - 1 = -3. For ceil(2.5), t is 2 and t < a, so 2 + 1 = 3. An integral input leaves the
    // mask clear and 0.0 is applied.
    const uint32_t off = up ? binary(OpCode::CmpLt, t, a) : binary(OpCode::CmpLt, a, t);
    const uint32_t one = constant(BuiltinOne);
    const uint32_t rounded = binary(up ? OpCode::Add : OpCode::Sub, t, binary(OpCode::And, off, one));
    // The large-value repair comes last because it discards everything computed before it for
    // inputs the integer conversion cannot hold.
    return keepLarge(withSignOf(rounded, a, m_compiler.defaultWidth()), a, m_compiler.defaultWidth());
}

uint32_t Lowering::trunc(uint32_t a, uint32_t width)
{
    // The width is explicit because sinCos also truncates two-lane pairs, whatever the default
    // width is.
    if (m_compiler.available(OpCode::Trunc))
        return op(OpCode::Trunc, width, a);
    const uint32_t rounded = op(OpCode::IntToFloat, width, op(OpCode::FloatToInt, width, a));
    return keepLarge(withSignOf(rounded, a, width), a, width);
}

// The conversion to 32-bit integers yields 0x80000000 beyond +-2^31, so rounding through
// integers would turn a large value (or an infinity) into -2^31, where the rounding
// instruction keeps it. A float of magnitude 2^23 or more is already integral: it is kept as
// it is, and so is a NaN (the comparison is false), as the rounding instruction does.
uint32_t Lowering::keepLarge(uint32_t rounded, uint32_t a, uint32_t width)
{
    const uint32_t magnitude = op(OpCode::AndNot, width, constant(BuiltinSignMask, width), a);
    // 0x4B000000 holds the exponent field 150, and 150 - 127 = 23, so it is the float 2^23.
    const uint32_t small = op(OpCode::CmpLt, width, magnitude, m_compiler.splatConstant(0x4B000000u, width));
    const uint32_t taken = op(OpCode::And, width, small, rounded);
    const uint32_t kept = op(OpCode::AndNot, width, small, a);
    return op(OpCode::Or, width, taken, kept);
}

// Rounding through integers loses the sign of a zero result (ceil(-0.5), trunc(-0.5),
// floor(-0)), which the rounding instruction keeps. The rounded value always has the sign
// of its input, so the input's sign bit is ORed back.
uint32_t Lowering::withSignOf(uint32_t rounded, uint32_t a, uint32_t width)
{
    const uint32_t sign = op(OpCode::And, width, a, constant(BuiltinSignMask, width));
    return op(OpCode::Or, width, rounded, sign);
}

uint32_t Lowering::log2(uint32_t a)
{
    if (m_compiler.available(OpCode::Log2))
        return unary(OpCode::Log2, a);
    // This cannot recurse endlessly: ln turns to the Log2 operation only where it is available,
    // and that case has already returned above. An input of 0 or below gives 0 / ln 2 = 0 when ln
    // is expanded too.
    const uint32_t natural = ln(a);
    const uint32_t ln2 = constant(BuiltinLn2);
    return binary(OpCode::Div, natural, ln2);
}

uint32_t Lowering::multiplyAdd(uint32_t x, uint32_t v, uint32_t k)
{
    // One Horner step. The running value v is multiplied first and the constant fetched after it,
    // which keeps the order of appended operations fixed.
    const uint32_t product = binary(OpCode::Mul, x, v);
    const uint32_t c = constant(k);
    return binary(OpCode::Add, product, c);
}

uint32_t Lowering::ln(uint32_t a)
{
    if (m_compiler.available(OpCode::Ln))
        return unary(OpCode::Ln, a);
    if (m_compiler.available(OpCode::Log2)) {
        const uint32_t l = unary(OpCode::Log2, a);
        return binary(OpCode::Mul, l, constant(BuiltinLn2));
    }
    // a = m 2^e with m in [0.5, 1); ln a = e ln 2 + ln(1 - t), t = 1 - m.
    const uint32_t positive = binary(OpCode::CmpLt, m_compiler.zeroValue(), a);
    // Keeping the sign and mantissa bits and setting the exponent of 0.5 gives m. For a = 8 the
    // exponent field is 130, so e = 130 - 126 = 4 and m = 0.5, and 0.5 * 2^4 is 8 again.
    const uint32_t bits = binary(OpCode::And, a, constant(BuiltinSignAndMantissa));
    const uint32_t mantissa = binary(OpCode::Or, bits, constant(BuiltinHalfExponent));
    // The logical shift brings a negative input's sign bit down with the exponent. That wrong
    // exponent does no harm because the final mask clears such lanes.
    const uint32_t rawExponent = unary(OpCode::IntToFloat, unary(OpCode::ShrImm, a, 23));
    const uint32_t exponent = binary(OpCode::Sub, rawExponent, constant(BuiltinExponent126));
    const uint32_t one = constant(BuiltinOne);
    const uint32_t t = binary(OpCode::Sub, one, mantissa);
    uint32_t v = constant(BuiltinLogPolyLast);
    // k is unsigned, so the loop ends only because First is above 0. The same holds for the
    // coefficient loops of exp2 and exp.
    for (uint32_t k = BuiltinLogPolyLast - 1; k >= BuiltinLogPolyFirst; --k)
        v = multiplyAdd(t, v, k);
    const uint32_t series = multiplyAdd(t, v, BuiltinOne);
    // The polynomial approximates -ln(1 - t) / t, which starts with 1, so multiplying by -t
    // completes ln(1 - t).
    const uint32_t lnOneMinusT = binary(OpCode::Mul, series, neg(t));
    const uint32_t scaledExponent = binary(OpCode::Mul, exponent, constant(BuiltinLn2));
    const uint32_t r = binary(OpCode::Add, lnOneMinusT, scaledExponent);
    // The mask clears lanes where a is 0, negative or NaN, since 0 < a is false for each of them.
    return binary(OpCode::And, r, positive);
}

uint32_t Lowering::exp2(uint32_t a)
{
    if (m_compiler.available(OpCode::Exp2))
        return unary(OpCode::Exp2, a);
    // Within these bounds the biased exponent stays between 1 and 253, so the power built below is
    // a normal float, neither zero nor infinity.
    const uint32_t low = neg(constant(BuiltinExponent126));
    const uint32_t raised = binary(OpCode::Max, a, low);
    const uint32_t clamped = binary(OpCode::Min, raised, constant(BuiltinExponent126));
    const uint32_t whole = floor(clamped);
    const uint32_t fraction = binary(OpCode::Sub, clamped, whole);
    // 2^whole from its exponent bits: whole << 23 added to the bits of 1.0.
    const uint32_t shifted = unary(OpCode::ShlImm, unary(OpCode::FloatToInt, whole), 23);
    const uint32_t exponentMask = constant(BuiltinInfinity);
    // For a = 2.5, whole is 2 and the sum of exponents is 2 + 127 = 129, which is 4.0. The
    // fraction 0.5 contributes e^(0.5 ln 2), about 1.414, for a result near 5.657.
    const uint32_t biased = binary(OpCode::IAdd, shifted, constant(BuiltinOne));
    // The bits of infinity are exactly the exponent field, so they serve as a mask that drops sign
    // and mantissa.
    const uint32_t power = binary(OpCode::And, exponentMask, biased, RecordFlag::ClassBoolean);
    // 2^fraction = e^(fraction ln 2) by its series.
    const uint32_t v = binary(OpCode::Mul, fraction, constant(BuiltinLn2));
    uint32_t s = constant(BuiltinExp2SeriesLast);
    for (uint32_t k = BuiltinExp2SeriesLast - 1; k >= BuiltinExp2SeriesFirst; --k)
        s = multiplyAdd(v, s, k);
    // The lowest terms reuse general constants: the series ends as 1 + v (1 + v (1/2 + v ...)).
    s = multiplyAdd(v, s, BuiltinHalf);
    s = multiplyAdd(v, s, BuiltinOne);
    s = multiplyAdd(v, s, BuiltinOne);
    return binary(OpCode::Mul, power, s);
}

uint32_t Lowering::exp(uint32_t a, uint32_t valueClass)
{
    // Taking the floor leaves r between 0 and about ln 2, the range the polynomial has to cover.
    // For a = 3, n = floor(4.33) = 4 and r is about 0.227, so the result is 16 * 1.255, about
    // 20.09.
    const uint32_t n = floor(binary(OpCode::Mul, a, constant(BuiltinInverseLn2)));
    // r = a - n ln 2, with ln 2 in two parts for precision.
    const uint32_t highPart = binary(OpCode::Mul, n, constant(BuiltinLn2High));
    const uint32_t partial = binary(OpCode::Sub, a, highPart);
    const uint32_t lowPart = binary(OpCode::Mul, n, constant(BuiltinLn2Low));
    const uint32_t r = binary(OpCode::Sub, partial, lowPart);
    uint32_t s = constant(BuiltinExpPolyLast);
    for (uint32_t k = BuiltinExpPolyLast - 1; k >= BuiltinExpPolyFirst; --k)
        s = multiplyAdd(r, s, k);
    s = multiplyAdd(r, s, BuiltinOne);
    s = multiplyAdd(r, s, BuiltinOne);
    // The comparison uses n itself because the shifted exponent is useless past the limit: n = 129
    // gives 256 << 23, which is just the sign bit.
    const uint32_t overflow = binary(OpCode::CmpLt, constant(BuiltinExponent127), n);
    const uint32_t biased = binary(OpCode::Add, n, constant(BuiltinExponent127));
    const uint32_t scale = asFloat(unary(OpCode::ShlImm, unary(OpCode::FloatToInt, biased), 23));
    uint32_t v = binary(OpCode::Mul, scale, s);
    const uint32_t zero = m_compiler.zeroValue();
    // A biased exponent of 0 or less has no normal float, and a negative one would shift into the
    // sign bit, so those lanes become 0.
    v = select(binary(OpCode::CmpLt, zero, biased), v, zero, valueClass);
    return select(overflow, constant(BuiltinInfinity), v, valueClass);
}

// Computes |a|^b as e^(b ln |a|), then repairs the sign and the special cases with masks.
uint32_t Lowering::pow(uint32_t a, uint32_t b, uint32_t valueClass)
{
    const uint32_t magnitude = abs(a);
    const uint32_t f = exp(binary(OpCode::Mul, ln(magnitude), b), valueClass);
    // Comparing with the magnitude instead of testing the sign bit keeps -0 out of the negative
    // bases, as -0 equals 0.
    const uint32_t negative = binary(OpCode::CmpNe, a, magnitude);
    const uint32_t h = unary(OpCode::FloatToInt, b);
    const uint32_t integral = binary(OpCode::CmpEq, b, unary(OpCode::IntToFloat, h));
    // Halving with truncation and doubling again restores only even integers. For (-2)^3, half is
    // 1 and 1 + 1 differs from 3, so the exponent is odd and 8 becomes -8.
    const uint32_t half = unary(OpCode::FloatToInt, binary(OpCode::Div, b, constant(BuiltinTwo)));
    const uint32_t odd = notMask(binary(OpCode::ICmpEq, h, binary(OpCode::IAdd, half, half)));
    const uint32_t oddIntegral = binary(OpCode::And, integral, odd, RecordFlag::ClassBoolean);
    const uint32_t flip = binary(OpCode::And, negative, oddIntegral, RecordFlag::ClassBoolean);
    uint32_t r = select(flip, neg(f), f, valueClass);
    const uint32_t undefined = binary(OpCode::And, negative, notMask(integral), RecordFlag::ClassBoolean);
    const uint32_t zero = m_compiler.zeroValue();
    r = select(undefined, zero, r, valueClass);
    // The test for a zero base comes last so that it overrides the rest: 0^0 and 0^-1 both give 0.
    const uint32_t zeroBase = binary(OpCode::CmpEq, magnitude, zero);
    return select(zeroBase, zero, r, valueClass);
}

uint32_t Lowering::sinCos(SinCosMode mode, uint32_t a, uint32_t width)
{
    // CosineSine would yield sines in each lane on this path, so callers request it only where Sin
    // or Cos is missing.
    if (m_compiler.available(OpCode::Sin) && m_compiler.available(OpCode::Cos))
        return op(mode == SinCosMode::Cosine ? OpCode::Cos : OpCode::Sin, width, a);
    static constexpr uint32_t phases[] = {BuiltinHalf, BuiltinQuarter, BuiltinSinCosPhases};
    // x in turns, moved so that the triangle wave below peaks where the function does.
    const uint32_t turns = op(OpCode::Mul, width, a, constant(BuiltinInverseTwoPi, width));
    // The mode indexes the phase table. For the cosine of 0, x is 0.5, the folded value is 0.5 and
    // u = 0.25, so the series evaluates sin(pi / 2) = 1.
    const uint32_t x = op(OpCode::Add, width, turns, constant(phases[static_cast<uint32_t>(mode)], width));
    // The wave is even in x, so the sign can be dropped. This is written out because abs works at
    // the default width: shifting left and logically right by one clears the sign bit.
    const uint32_t h = m_compiler.available(OpCode::Abs)
                           ? op(OpCode::Abs, width, x)
                           : op(OpCode::ShrImm, width, op(OpCode::ShlImm, width, x, noOperation, 1), noOperation, 1);
    const uint32_t f = op(OpCode::Sub, width, h, trunc(h, width));
    const uint32_t rest = op(OpCode::Sub, width, constant(BuiltinOne, width), f);
    // Folds the fraction of a turn into a triangle between 0 and 0.5; subtracting a quarter then
    // centres it on zero for the odd series.
    const uint32_t folded = op(OpCode::Min, width, f, rest);
    const uint32_t u = op(OpCode::Sub, width, folded, constant(BuiltinQuarter, width));
    const uint32_t u2 = op(OpCode::Mul, width, u, u);
    const uint32_t u3 = op(OpCode::Mul, width, u2, u);
    const uint32_t u5 = op(OpCode::Mul, width, u3, u2);
    const uint32_t u7 = op(OpCode::Mul, width, u5, u2);
    // sin(2 pi u) for u in [-0.25, 0.25].
    const uint32_t t1 = op(OpCode::Mul, width, u, constant(BuiltinTwoPi, width));
    const uint32_t t3 = op(OpCode::Mul, width, u3, constant(BuiltinSineU3, width));
    uint32_t r = op(OpCode::Sub, width, t1, t3);
    const uint32_t t5 = op(OpCode::Mul, width, u5, constant(BuiltinSineU5, width));
    r = op(OpCode::Add, width, r, t5);
    const uint32_t t7 = op(OpCode::Mul, width, u7, constant(BuiltinSineU7, width));
    return op(OpCode::Sub, width, r, t7);
}

uint32_t Lowering::asFloat(uint32_t a)
{
    // Without the operation the lanes carry plain bits, and the integer result can be used as a
    // float unchanged.
    return m_compiler.available(OpCode::AsFloat) ? unary(OpCode::AsFloat, a, 0, RecordFlag::ClassFloat) : a;
}

void Lowering::countSlot(uint32_t slotClass, uint32_t packedSlot)
{
    // Reads and writes are both counted, up to index plus lane. A compiler without a function
    // context has no counters to raise.
    if (FunctionContext* context = m_compiler.context().context) {
        const auto [index, lane] = unpackSlot(packedSlot);
        context->raiseCounter(slotClass, index + lane);
    }
}

uint32_t Lowering::loadClassSlot(uint32_t slotClass, uint32_t packedSlot, uint32_t valueClass)
{
    countSlot(slotClass, packedSlot);
    return m_compiler.loadSlot(m_compiler.defaultWidth(), static_cast<MemoryKind>(mapTypeCode(slotClass)), packedSlot,
                               valueClass);
}

uint32_t Lowering::storeClassSlot(uint32_t slotClass, uint32_t value, uint32_t packedSlot)
{
    countSlot(slotClass, packedSlot);
    // The slot class is translated to the backend's memory kind just as in loadClassSlot, so a
    // store and a later load of one packed slot use the same kind.
    m_compiler.storeSlot(m_compiler.defaultWidth(), static_cast<MemoryKind>(mapTypeCode(slotClass)), value, packedSlot);
    return value;
}

} // namespace Dyx::Linker::Detail::DynCl
