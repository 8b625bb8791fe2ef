/*
 * Computes a function node's result from its operands at cook time, or reports that it is not
 * constant. foldByCode looks the code up in a table built per result type, whose entries choose a
 * rule at compile time. hasFoldingRule gates that choice and also answers foldsFor, so the two
 * agree for codes inside the table. Most rules follow one path: read typed operands, give up if
 * one is not constant, then compute component by component. Nothing is kept between calls. An
 * operand constant of an unexpected type can raise boost::bad_get, except where a rule inspects
 * the held type itself.
 */
#include "cooker/functions/Folding.h"

#include "cooker/functions/FoldingMath.h"
#include "cooker/structures/FuncGraphStruct.h"

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

// The folding rules of the function catalogue: one fold<Code, T> per function code and
// result type. This file is compiled without floating-point contraction so that every
// operation rounds to single precision in the order written.

namespace Zelk::Cooker::Detail {

namespace {

using FoldSlot = FuncGraphEvaluator::ValueSlot;
using FoldOperands = FuncGraphEvaluator::OperandRange;

// Size of the dispatch tables, covering codes 0 to 86. A rule added for a higher code is not
// reached until this grows, although foldsFor would already report it.
constexpr int functionCount = 87;

// Result types: the Desc::Type bit, the component type and the number of components (for the
// numbers, which alone are folded component by component).
template <class T>
struct FoldTraits;
template <>
struct FoldTraits<bool>
{
    using Scalar = bool;
    // No width here, as for strings: the component-wise helpers do not compile for this type, so
    // its rules have to handle whole values.
    static constexpr std::uint32_t bit = 0x4;
};
template <>
struct FoldTraits<int>
{
    using Scalar = int;
    static constexpr int width = 1;
    static constexpr std::uint32_t bit = 0x10;
};
template <>
struct FoldTraits<float>
{
    using Scalar = float;
    static constexpr int width = 1;
    static constexpr std::uint32_t bit = 0x100;
};
template <class S, int N>
struct FoldTraits<Data::Vec<S, N>>
{
    using Scalar = S;
    static constexpr int width = N;
    // Each extra component moves the bit one place up: Vec<int, 3> gives 0x10 << 2 = 0x40 and
    // Vec<float, 4> gives 0x100 << 3 = 0x800.
    static constexpr std::uint32_t bit = (std::is_same_v<S, int> ? 0x10u : 0x100u) << (N - 1);
};
template <>
struct FoldTraits<std::string>
{
    using Scalar = std::string;
    static constexpr std::uint32_t bit = 0x4000;
};

// The value type of N components of S: S itself for one.
template <class S, int N>
using FoldVector = std::conditional_t<N == 1, S, Data::Vec<S, N>>;

// Lets one loop serve scalars and vectors. T is deduced as const for operand values, hence the
// remove_const_t before the traits lookup; the reference returned lets results be written in
// place.
template <class T>
auto& foldComponent(T& value, int i)
{
    if constexpr (FoldTraits<std::remove_const_t<T>>::width > 1)
        return value[i];
    else
        return value;
}

constexpr bool isIntegerBit(std::uint32_t bit)
{
    return bit == 0x10 || bit == 0x20 || bit == 0x40 || bit == 0x80;
}

constexpr bool isFloatBit(std::uint32_t bit)
{
    return bit == 0x100 || bit == 0x200 || bit == 0x400 || bit == 0x800;
}

// Which pairs of function code and result type have a folding rule.
constexpr bool hasFoldingRule(int code, std::uint32_t bit)
{
    // Accepting a pair here makes fold instantiate the matching rule for that type, so a pair may
    // be listed only if the rule compiles for it. The string bit 0x4000 matches no case.
    switch (code) {
    case 0: // sequence
        return bit == 0x4 || isIntegerBit(bit) || isFloatBit(bit);
    case 26: case 27: case 28: // vector2 to vector4
        // The code fixes the width: 26 pairs with 0x200, 27 with 0x400 and 28 with 0x800. The
        // other shifted cases work the same way from their first code.
        return bit == (0x200u << (code - 26));
    case 29: case 30: case 31: case 32: // swizzle1 to swizzle4
        return bit == (0x100u << (code - 29));
    case 33: case 34: case 35: // ivector2 to ivector4
        return bit == (0x20u << (code - 33));
    case 36: case 37: case 38: case 39: // iswizzle1 to iswizzle4
        return bit == (0x10u << (code - 36));
    case 40: case 41: case 42: case 43: // toint1 to toint4
        return bit == (0x10u << (code - 40));
    case 44: case 45: case 46: case 47: // tofloat to tofloat4
        return bit == (0x100u << (code - 44));
    case 48: case 49: case 50: case 79: case 80: // add, sub, mul, min, max
        return isIntegerBit(bit) || isFloatBit(bit);
    case 51: // mulscalar
        // Plain floats are left out because the rule indexes its result as a vector.
        return bit == 0x200 || bit == 0x400 || bit == 0x800;
    case 52: case 53: case 54: case 66: // div, neg, mod, abs
        return bit == 0x10 || isFloatBit(bit);
    case 55: case 76: // dot, atan2
        return bit == 0x100;
    case 57: case 58: case 59: case 60: case 61: case 62: case 63: case 64: case 65: // logic, comparisons
        return bit == 0x4;
    case 67: case 68: case 69: case 70: case 71: case 72: case 73: case 74: case 75: // floor to tan
    case 78: case 84: case 85: // lerp, log2, pow
        return isFloatBit(bit);
    default:
        return false;
    }
}

// The rule sees one component at a time. An unconnected operand arrives as a constant zero, so it
// still folds, to rule(0) in each component.
template <class T, class F>
FoldedValue<T> foldUnary(FoldOperands operands, F rule)
{
    const auto a = FoldedValue<T>::fromOperand(operands, 0);
    if (!a.isConstant)
        return FoldedValue<T>(false);
    T result{};
    for (int i = 0; i < FoldTraits<T>::width; ++i)
        foldComponent(result, i) = rule(foldComponent(a.value, i));
    return FoldedValue<T>(result, true);
}

// Both operands are read before either is tested, so a constant of the wrong type raises
// boost::bad_get even when the other operand is not constant.
template <class T, class F>
FoldedValue<T> foldBinary(FoldOperands operands, F rule)
{
    const auto a = FoldedValue<T>::fromOperand(operands, 0);
    const auto b = FoldedValue<T>::fromOperand(operands, 1);
    if (!a.isConstant || !b.isConstant)
        return FoldedValue<T>(false);
    T result{};
    for (int i = 0; i < FoldTraits<T>::width; ++i)
        foldComponent(result, i) = rule(foldComponent(a.value, i), foldComponent(b.value, i));
    return FoldedValue<T>(result, true);
}

// Integer arithmetic wraps modulo 2^32.
int wrapInt(std::uint32_t value)
{
    // The conversion is modular: 0xFFFFFFFF becomes -1 and 0x80000000 becomes INT_MIN.
    return static_cast<int>(value);
}

// A float already known to lie within the 64-bit range, truncated, its low 32 bits.
int lowBitsOfTruncation(float value)
{
    // The step through 64 bits keeps values just outside int defined: 2147483648.0f becomes
    // 0x80000000, read as INT_MIN. Converting such a float straight to int would be undefined.
    return wrapInt(static_cast<std::uint32_t>(static_cast<std::int64_t>(value)));
}

// The components of a constant value of family S (float or int), at most four; 0 for a
// value of another family.
template <class S, int N>
int copyHeldComponents(const CookValue& value, S (&out)[4])
{
    using Held = std::conditional_t<N == 1 && std::is_same_v<S, int>, unsigned int, FoldVector<S, N>>;
    // Single integers are held as unsigned int, so asking for int would miss them.
    const Held* held = boost::get<Held>(&value);
    if (!held)
        return 0;
    if constexpr (N == 1)
        out[0] = static_cast<S>(*held);
    else
        for (int i = 0; i < N; ++i)
            out[i] = (*held)[i];
    return N;
}

// Tries the widths in turn and relies on 0 meaning no match. A value holds one alternative at a
// time, so at most one attempt succeeds; a result of 0 means that the value belongs to another
// family.
template <class S>
int heldComponents(const CookValue& value, S (&out)[4])
{
    if (int n = copyHeldComponents<S, 1>(value, out))
        return n;
    if (int n = copyHeldComponents<S, 2>(value, out))
        return n;
    if (int n = copyHeldComponents<S, 3>(value, out))
        return n;
    return copyHeldComponents<S, 4>(value, out);
}

// The result is the last operand, but an earlier one that is not constant blocks folding, so its
// evaluation is not dropped. Unconnected earlier operands do not block it, and an empty list gives
// a constant zero.
template <class T>
FoldedValue<T> foldSequence(FoldOperands operands)
{
    if (operands.empty())
        return FoldedValue<T>::fromSlot(nullptr);
    for (std::size_t i = 0; i + 1 < operands.size(); ++i)
        if (operands[i] && !operands[i]->isConstant)
            return FoldedValue<T>(false);
    return FoldedValue<T>::fromSlot(operands.back());
}

// vectorN and ivectorN: the components of the constant operands in order, until N are set.
template <class T>
FoldedValue<T> foldVectorConstruction(FoldOperands operands)
{
    using S = typename FoldTraits<T>::Scalar;
    constexpr int n = FoldTraits<T>::width;
    T result{};
    int filled = 0;
    for (const FoldSlot* operand : operands) {
        // Checked before the operand is looked at: once the vector is full, a later operand that
        // is not constant no longer prevents folding.
        if (filled == n)
            break;
        // An unconnected operand supplies no component rather than a zero, so the next one moves
        // up: for three components, (unconnected, 5) gives (5, 0, 0).
        if (!operand)
            continue;
        if (!operand->isConstant)
            return FoldedValue<T>(false);
        S components[4] = {};
        const int count = heldComponents<S>(operand->value, components);
        // Surplus components are dropped and missing ones stay zero. Three components built from
        // (1, 2) and (3, 4) give (1, 2, 3).
        for (int i = 0; i < count && filled < n; ++i)
            result[filled++] = components[i];
    }
    return FoldedValue<T>(result, true);
}

// swizzleN and iswizzleN: result component i is input component (index i AND 3), the
// input widened to four components with zeros.
template <class T>
FoldedValue<T> foldSwizzle(const FuncNodeStruct& node, FoldOperands operands)
{
    using S = typename FoldTraits<T>::Scalar;
    constexpr int n = FoldTraits<T>::width;
    int indexes[4] = {0, 1, 2, 3};
    // Without a parameter the identity order set above applies. With one, its type must fit the
    // width, an unsigned int for one component and Vec<int, n> otherwise, or boost::get throws.
    if (node.data && node.data->type != NoParamValue) {
        if constexpr (n == 1)
            indexes[0] = static_cast<int>(boost::get<unsigned int>(node.data->value));
        else
            for (int i = 0; i < n; ++i)
                indexes[i] = boost::get<Data::Vec<int, n>>(node.data->value)[i];
    }
    const FoldSlot* input = operands.empty() ? nullptr : operands[0];
    if (input && !input->isConstant)
        return FoldedValue<T>(false);
    S components[4] = {};
    if (input)
        heldComponents<S>(input->value, components);
    T result{};
    // The mask keeps every index inside the array, so 5 selects component 1 and -1 component 3.
    // Input (7, 9) with indexes (1, 2, 0) gives (9, 0, 7).
    for (int i = 0; i < n; ++i)
        foldComponent(result, i) = components[indexes[i] & 3];
    return FoldedValue<T>(result, true);
}

template <class T>
FoldedValue<T> foldToInteger(FoldOperands operands)
{
    constexpr int n = FoldTraits<T>::width;
    const auto a = FoldedValue<FoldVector<float, n>>::fromOperand(operands, 0);
    if (!a.isConstant)
        return FoldedValue<T>(false);
    T result{};
    for (int i = 0; i < n; ++i) {
        // Rounds down rather than toward zero, so -1.5 becomes -2.
        const float f = std::floor(foldComponent(a.value, i));
        // Scalars and vectors treat large values differently. For 3000000000.0f a scalar keeps the
        // low 32 bits, -1294967296, while a vector component becomes INT_MIN.
        if constexpr (n == 1) {
            // Through a 64-bit integer: NaN and values beyond its range give 0.
            result = std::fabs(f) < 9223372036854775808.0f ? lowBitsOfTruncation(f) : 0;
        } else {
            // The upper bound is exclusive because INT_MAX has no exact float. NaN fails both
            // comparisons and so gives INT_MIN too.
            const bool inRange = f >= -2147483648.0f && f < 2147483648.0f;
            result[i] = inRange ? static_cast<int>(f) : INT_MIN;
        }
    }
    return FoldedValue<T>(result, true);
}

// Integers beyond 2^24 are rounded to the nearest float: 16777217 becomes 16777216.
template <class T>
FoldedValue<T> foldToFloat(FoldOperands operands)
{
    constexpr int n = FoldTraits<T>::width;
    const auto a = FoldedValue<FoldVector<int, n>>::fromOperand(operands, 0);
    if (!a.isConstant)
        return FoldedValue<T>(false);
    T result{};
    for (int i = 0; i < n; ++i)
        foldComponent(result, i) = static_cast<float>(foldComponent(a.value, i));
    return FoldedValue<T>(result, true);
}

template <class T>
constexpr bool isIntegerResult()
{
    return std::is_same_v<typename FoldTraits<T>::Scalar, int>;
}

// Codes 48 and 49 are tested and what remains is the multiplication. Integers are computed
// unsigned because signed overflow is undefined; INT_MAX + 1 thus gives INT_MIN.
template <class T>
FoldedValue<T> foldArithmetic(int code, FoldOperands operands)
{
    if constexpr (isIntegerResult<T>()) {
        return foldBinary<T>(operands, [code](int a, int b) {
            const auto ua = static_cast<std::uint32_t>(a);
            const auto ub = static_cast<std::uint32_t>(b);
            return wrapInt(code == 48 ? ua + ub : code == 49 ? ua - ub : ua * ub);
        });
    } else {
        return foldBinary<T>(operands, [code](float a, float b) { return code == 48 ? a + b : code == 49 ? a - b : a * b; });
    }
}

template <class T>
FoldedValue<T> foldScalarMultiplication(FoldOperands operands)
{
    const auto a = FoldedValue<T>::fromOperand(operands, 0);
    // One float scales all components. Left unconnected it reads as a constant 0, which makes the
    // whole result zero.
    const auto scale = FoldedValue<float>::fromOperand(operands, 1);
    if (!a.isConstant || !scale.isConstant)
        return FoldedValue<T>(false);
    T result{};
    for (int i = 0; i < FoldTraits<T>::width; ++i)
        result[i] = a.value[i] * scale.value;
    return FoldedValue<T>(result, true);
}

// Division by zero is defined as 0 for integers and floats alike, and a float divisor of -0 counts
// as zero. Integer quotients truncate toward zero: -7 / 2 gives -3.
template <class T>
FoldedValue<T> foldDivision(FoldOperands operands)
{
    if constexpr (isIntegerResult<T>())
        return foldBinary<T>(operands, [](int a, int b) {
            if (b == 0)
                return 0;
            // This quotient does not fit an int, and evaluating it would be undefined, so it must
            // be caught before the division.
            if (a == INT_MIN && b == -1)
                return INT_MIN; // the quotient wraps like every integer result
            return a / b;
        });
    else
        return foldBinary<T>(operands, [](float a, float b) { return b == 0.0f ? 0.0f : a / b; });
}

// Integers take the route through float, so large ones are rounded: 16777217 gives -16777216.
// INT_MIN becomes 2147483648.0f and wraps back to INT_MIN.
template <class T>
FoldedValue<T> foldNegation(FoldOperands operands)
{
    if constexpr (isIntegerResult<T>())
        return foldUnary<T>(operands, [](int a) { return lowBitsOfTruncation(static_cast<float>(a) * -1.0f); });
    else
        return foldUnary<T>(operands, [](float a) { return a * -1.0f; });
}

template <class T>
FoldedValue<T> foldModulo(FoldOperands operands)
{
    if constexpr (isIntegerResult<T>())
        return foldBinary<T>(operands, [](int a, int b) {
            if (b == 0)
                return 0;
            // Works in floats, so operands beyond 2^24 are rounded first. For -7 and 2 the
            // quotient -3.5 is floored to -4, the product is -8 and the result is 1.
            const float fa = static_cast<float>(a);
            const float fb = static_cast<float>(b);
            // Floored, as for floats and in native code and function programs.
            const float q = std::floor(fa / fb);
            const float product = q * fb;
            return lowBitsOfTruncation(fa - product);
        });
    else
        return foldBinary<T>(operands, [](float a, float b) {
            if (b == 0.0f)
                return 0.0f;
            // Flooring gives the result the divisor's sign, apart from rounding: -7.5 modulo 2 is
            // -7.5 + 8 = 0.5.
            const float q = std::floor(a / b);
            const float product = q * b;
            return a - product;
        });
}

// The dot product at width N, when both operands are unconnected, not constant or hold it.
template <int N>
FoldedValue<float> foldDotAt(FoldOperands operands, bool& fits)
{
    bool aFits = true;
    bool bFits = true;
    const auto a = FoldedValue<Data::Vec<float, N>>::tryFromOperand(operands, 0, aFits);
    const auto b = FoldedValue<Data::Vec<float, N>>::tryFromOperand(operands, 1, bFits);
    // fits reports only whether this width suits the held types. An operand that is not constant
    // suits any width, so fits can be true while the result is not constant.
    fits = aFits && bFits;
    if (!fits || !a.isConstant || !b.isConstant)
        return FoldedValue<float>(false);
    float sum = 0.0f;
    for (int i = 0; i < N; ++i) {
        // Product and sum are rounded separately, starting from component 0. Fusing or reordering
        // them could change the last bits of the folded constant.
        const float product = a.value[i] * b.value[i];
        sum = sum + product;
    }
    return FoldedValue<float>(sum, true);
}

FoldedValue<float> foldDot(FoldOperands operands)
{
    // Widths are tried from 2 upward until one suits both operands. Two unconnected inputs stop at
    // width 2 with a constant 0; a pair of constants with different widths suits none and stays
    // unfolded.
    bool fits = false;
    auto result = foldDotAt<2>(operands, fits);
    if (!fits)
        result = foldDotAt<3>(operands, fits);
    if (!fits)
        result = foldDotAt<4>(operands, fits);
    return fits ? result : FoldedValue<float>();
}

FoldedValue<bool> foldLogic(int code, FoldOperands operands)
{
    const auto a = FoldedValue<bool>::fromOperand(operands, 0);
    // Negation has one operand and must return before the second is read.
    if (code == 59)
        return FoldedValue<bool>(!a.value, a.isConstant);
    const auto b = FoldedValue<bool>::fromOperand(operands, 1);
    const bool value = code == 57 ? (a.value && b.value) : (a.value || b.value);
    // Both operands have to be known, even where one would settle the outcome: false AND an
    // unknown value is not folded.
    return FoldedValue<bool>(value, a.isConstant && b.isConstant);
}

// One routine for the six comparisons: integer mode when an operand is present, constant
// and not a Float; there an operand that holds no Integer reads as 0.
template <class Predicate>
FoldedValue<bool> foldComparisonWith(FoldOperands operands, Predicate predicate)
{
    const FoldSlot* a = operands.size() > 0 ? operands[0] : nullptr;
    const FoldSlot* b = operands.size() > 1 ? operands[1] : nullptr;
    // Unconnected operands count as known here and read as zero in either mode below.
    const bool constant = (!a || a->isConstant) && (!b || b->isConstant);
    if (!constant)
        return FoldedValue<bool>(false);
    const auto switchesToIntegers = [](const FoldSlot* s) { return s && cookValueType(s->value) != 0x100; };
    // One operand is enough to switch both. With an integer 3 and a Float 2.5, the Float reads as
    // 0, so "greater" compares 3 with 0.
    if (switchesToIntegers(a) || switchesToIntegers(b)) {
        const auto readInteger = [](const FoldSlot* s) {
            const unsigned int* held = s ? boost::get<unsigned int>(&s->value) : nullptr;
            // The stored pattern is reinterpreted as signed, so 0xFFFFFFFF compares as -1 and not
            // as the largest value.
            return held ? static_cast<int>(*held) : 0;
        };
        return FoldedValue<bool>(predicate(readInteger(a), readInteger(b)), true);
    }
    const auto readFloat = [](const FoldSlot* s) { return s ? boost::get<float>(s->value) : 0.0f; };
    return FoldedValue<bool>(predicate(readFloat(a), readFloat(b)), true);
}

// The predicates take auto parameters because the same one is instantiated for int and for float.
// A NaN operand makes every comparison false except code 61. The default branch serves code 65.
FoldedValue<bool> foldComparison(int code, FoldOperands operands)
{
    switch (code) {
    case 60:
        return foldComparisonWith(operands, [](auto a, auto b) { return a == b; });
    case 61:
        return foldComparisonWith(operands, [](auto a, auto b) { return a != b; });
    case 62:
        return foldComparisonWith(operands, [](auto a, auto b) { return a > b; });
    case 63:
        return foldComparisonWith(operands, [](auto a, auto b) { return a >= b; });
    case 64:
        return foldComparisonWith(operands, [](auto a, auto b) { return a < b; });
    default:
        return foldComparisonWith(operands, [](auto a, auto b) { return a <= b; });
    }
}

// The integer case negates in unsigned arithmetic, so INT_MIN stays INT_MIN without signed
// overflow. The float case clears the sign bit, which also turns -0 into 0 and keeps a NaN a NaN.
template <class T>
FoldedValue<T> foldAbsolute(FoldOperands operands)
{
    if constexpr (isIntegerResult<T>())
        return foldUnary<T>(operands, [](int a) { return a < 0 ? wrapInt(0u - static_cast<std::uint32_t>(a)) : a; });
    else
        return foldUnary<T>(operands, [](float a) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) & 0x7FFFFFFFu); });
}

// Serves the float functions that have no branch of their own in fold. The default is the tangent,
// code 75, so a new code admitted by hasFoldingRule without its own branch or case would be folded
// as a tangent.
template <class T>
FoldedValue<T> foldFunction(int code, FoldOperands operands)
{
    switch (code) {
    case 67:
        return foldUnary<T>(operands, [](float a) { return std::floor(a); });
    case 68:
        return foldUnary<T>(operands, [](float a) { return std::ceil(a); });
    case 69:
        return foldUnary<T>(operands, [](float a) { return std::cos(a); });
    case 70:
        return foldUnary<T>(operands, [](float a) { return std::sin(a); });
    case 71:
        return foldUnary<T>(operands, guardedSqrt);
    case 72:
        return foldUnary<T>(operands, fastLog);
    case 73:
        return foldUnary<T>(operands, fastExp);
    case 74:
        return foldUnary<T>(operands, fastExp2);
    case 84:
        return foldUnary<T>(operands, fastLog2);
    case 85:
        // The one entry here with two operands: base first, exponent second.
        return foldBinary<T>(operands, fastPow);
    default:
        return foldUnary<T>(operands, [](float a) { return std::tan(a); });
    }
}

FoldedValue<float> foldArcTangent(FoldOperands operands)
{
    const auto v = FoldedValue<Data::Vec<float, 2>>::fromOperand(operands, 0);
    if (!v.isConstant)
        return FoldedValue<float>(false);
    // The operand is a single vector (x, y), passed to atan2 as y, x: (0, 1) gives about 1.5708.
    // Unconnected, it folds to 0.
    return FoldedValue<float>(std::atan2(v.value[1], v.value[0]), true);
}

template <class T>
FoldedValue<T> foldLerp(FoldOperands operands)
{
    const auto a = FoldedValue<T>::fromOperand(operands, 0);
    const auto b = FoldedValue<T>::fromOperand(operands, 1);
    const auto x = FoldedValue<float>::fromOperand(operands, 2);
    if (!a.isConstant || !b.isConstant || !x.isConstant)
        return FoldedValue<T>(false);
    T result{};
    // The weight is not clamped, so values outside 0 ... 1 extrapolate. With a = 2, b = 10 and x =
    // 0.25 the parts are 1.5 and 2.5, giving 4. An unconnected x weighs a fully.
    const float weightA = 1.0f - x.value;
    for (int i = 0; i < FoldTraits<T>::width; ++i) {
        const float partA = weightA * foldComponent(a.value, i);
        const float partB = x.value * foldComponent(b.value, i);
        foldComponent(result, i) = partA + partB;
    }
    return FoldedValue<T>(result, true);
}

// Float min and max keep the operand order of the engine: scalars and vectors differ for
// NaN and for zeros of opposite sign.
template <class T>
FoldedValue<T> foldMinMax(bool isMin, FoldOperands operands)
{
    // When the comparison is false, scalars return b and vectors return a. The minimum of NaN and
    // 1 is therefore 1 for a scalar but NaN for a vector component, and that of +0 and -0 is -0 or
    // +0. Swapping a comparison's operands changes these cases.
    if constexpr (isIntegerResult<T>())
        return foldBinary<T>(operands, [isMin](int a, int b) { return isMin ? (a < b ? a : b) : (a > b ? a : b); });
    else if constexpr (FoldTraits<T>::width == 1)
        return foldBinary<T>(operands, [isMin](float a, float b) { return isMin ? (b > a ? a : b) : (a > b ? a : b); });
    else
        return foldBinary<T>(operands, [isMin](float a, float b) { return isMin ? (a > b ? b : a) : (b > a ? b : a); });
}

// The branches are if constexpr so that a rule is instantiated only for types it accepts; foldDot,
// for example, returns FoldedValue<float> and would not convert to another T. A rejected pair
// yields a default value, which is not constant.
template <std::size_t Code, class T>
FoldedValue<T> fold(const FuncNodeStruct& node, FoldOperands operands)
{
    constexpr int code = static_cast<int>(Code);
    if constexpr (!hasFoldingRule(code, FoldTraits<T>::bit))
        return FoldedValue<T>();
    else if constexpr (code == 0)
        return foldSequence<T>(operands);
    else if constexpr ((code >= 26 && code <= 28) || (code >= 33 && code <= 35))
        return foldVectorConstruction<T>(operands);
    else if constexpr ((code >= 29 && code <= 32) || (code >= 36 && code <= 39))
        return foldSwizzle<T>(node, operands);
    else if constexpr (code >= 40 && code <= 43)
        return foldToInteger<T>(operands);
    else if constexpr (code >= 44 && code <= 47)
        return foldToFloat<T>(operands);
    else if constexpr (code >= 48 && code <= 50)
        return foldArithmetic<T>(code, operands);
    else if constexpr (code == 51)
        return foldScalarMultiplication<T>(operands);
    else if constexpr (code == 52)
        return foldDivision<T>(operands);
    else if constexpr (code == 53)
        return foldNegation<T>(operands);
    else if constexpr (code == 54)
        return foldModulo<T>(operands);
    else if constexpr (code == 55)
        return foldDot(operands);
    else if constexpr (code >= 57 && code <= 59)
        return foldLogic(code, operands);
    else if constexpr (code >= 60 && code <= 65)
        return foldComparison(code, operands);
    else if constexpr (code == 66)
        return foldAbsolute<T>(operands);
    else if constexpr (code == 76)
        return foldArcTangent(operands);
    else if constexpr (code == 78)
        return foldLerp<T>(operands);
    else if constexpr (code == 79 || code == 80)
        return foldMinMax<T>(code == 79, operands);
    else
        return foldFunction<T>(code, operands);
}

template <class T>
using FoldFunction = FoldedValue<T> (*)(const FuncNodeStruct&, FoldOperands);

// Codes run from 0 without gaps, so the position in the array equals the function code. Pairs
// without a rule still get an entry, hence no null pointers in the table.
template <class T, std::size_t... Codes>
constexpr std::array<FoldFunction<T>, sizeof...(Codes)> makeFoldTable(std::index_sequence<Codes...>)
{
    return {&fold<Codes, T>...};
}

} // namespace

// Any code may be passed: those outside the table give a result that is not constant, just like a
// pair without a rule. The table is built at compile time, once per result type.
template <class T>
FoldedValue<T> foldByCode(int code, const FuncNodeStruct& node, FuncGraphEvaluator::OperandRange operands)
{
    static constexpr auto table = makeFoldTable<T>(std::make_index_sequence<functionCount>());
    if (code < 0 || code >= functionCount)
        return FoldedValue<T>();
    return table[static_cast<std::size_t>(code)](node, operands);
}

// True means that a rule exists for the pair. The fold can still come out as not constant,
// depending on the operands.
bool foldsFor(int code, std::uint32_t typeBit)
{
    return hasFoldingRule(code, typeBit);
}

// The template body is visible only in this file, so each result type that callers use needs a
// line here, along with a FoldTraits specialization and an instantiation of FoldedValue.
template FoldedValue<bool> foldByCode<bool>(int, const FuncNodeStruct&, FuncGraphEvaluator::OperandRange);
template FoldedValue<int> foldByCode<int>(int, const FuncNodeStruct&, FuncGraphEvaluator::OperandRange);
template FoldedValue<Data::Vec<int, 2>> foldByCode<Data::Vec<int, 2>>(int, const FuncNodeStruct&, FuncGraphEvaluator::OperandRange);
template FoldedValue<Data::Vec<int, 3>> foldByCode<Data::Vec<int, 3>>(int, const FuncNodeStruct&, FuncGraphEvaluator::OperandRange);
template FoldedValue<Data::Vec<int, 4>> foldByCode<Data::Vec<int, 4>>(int, const FuncNodeStruct&, FuncGraphEvaluator::OperandRange);
template FoldedValue<float> foldByCode<float>(int, const FuncNodeStruct&, FuncGraphEvaluator::OperandRange);
template FoldedValue<Data::Vec<float, 2>> foldByCode<Data::Vec<float, 2>>(int, const FuncNodeStruct&, FuncGraphEvaluator::OperandRange);
template FoldedValue<Data::Vec<float, 3>> foldByCode<Data::Vec<float, 3>>(int, const FuncNodeStruct&, FuncGraphEvaluator::OperandRange);
template FoldedValue<Data::Vec<float, 4>> foldByCode<Data::Vec<float, 4>>(int, const FuncNodeStruct&, FuncGraphEvaluator::OperandRange);
// No function code has a rule for strings, so this version returns a result that is not constant
// for every code. It lets callers treat all result types alike.
template FoldedValue<std::string> foldByCode<std::string>(int, const FuncNodeStruct&, FuncGraphEvaluator::OperandRange);

} // namespace Zelk::Cooker::Detail
