// Cook-time folding of function-graph nodes: the fast exponentials and logarithms, the typed
// operand reads, and the folding rule of every function code for its result types.

#include "cooker/functions/CookTimeEvaluators.h"
#include "cooker/functions/FoldingMath.h"
#include "cooker/functions/FoldedValue.h"
#include "cooker/functions/Folding.h"
#include "cooker/functions/FunctionCatalogue.h"
#include "cooker/structures/FuncGraphStruct.h"
#include "core/log/Log.h"
#include "package/content/descriptions/DescFunction.h"
#include "tests/support/LogRecorder.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

namespace Zelk::Cooker::Detail {
namespace {

using Slot = FuncGraphEvaluator::ValueSlot;
using Vi2 = Data::Vec<int, 2>;
using Vi3 = Data::Vec<int, 3>;
using Vi4 = Data::Vec<int, 4>;
using Vf2 = Data::Vec<float, 2>;
using Vf3 = Data::Vec<float, 3>;
using Vf4 = Data::Vec<float, 4>;

// Folded results are compared by bit pattern, so a rule has to return this very NaN, sign
// included: the absolute value of -nan is expected to be nan.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

std::uint32_t bitsOf(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// --- Fast math -------------------------------------------------------------------------

// Expected bit patterns computed step by step in single precision from the constant
// listing, independently of this code base.
TEST(FastMath, MatchesTheConstantListingBitForBit)
{
    struct Case
    {
        const char* name;
        float (*function)(float);
        float x;
        std::uint32_t bits;
    };
    // Besides ordinary values, the rows fix the edges. fastExp gives exactly 0 at -88, is still
    // finite at 88 and is infinite (0x7F800000) at 89. The logarithms give 0 for the listed
    // arguments at or below zero, where the C functions give -infinity or NaN. fastExp2 holds
    // large exponents at a limit: 130 gives 2^126 (0x7E800000) and -130 gives 2^-126 (0x00800000),
    // the smallest normal float. guardedSqrt turns -4 into 0 but keeps the sign of -0.0.
    const Case cases[] = {
        {"exp", fastExp, 0.0f, 0x3F800000},     {"exp", fastExp, 1.0f, 0x402DF854},
        {"exp", fastExp, -88.0f, 0x00000000},   {"exp", fastExp, 88.0f, 0x7EF882B7},
        {"exp", fastExp, 89.0f, 0x7F800000},    {"exp", fastExp, 0.5f, 0x3FD3094C},
        {"exp", fastExp, -3.25f, 0x3D1ED1B4},   {"exp", fastExp, 10.0f, 0x46AC14EE},
        {"exp", fastExp, -20.5f, 0x30ABD1D8},   {"exp", fastExp, -1.0e10f, 0x00000000},
        {"log", fastLog, 1.0f, 0x00000000},     {"log", fastLog, 0.5f, 0xBF317218},
        {"log", fastLog, 3.0f, 0x3F8C9F54},     {"log", fastLog, 10.0f, 0x40135D8E},
        {"log", fastLog, 1e-20f, 0xC23834F2},   {"log", fastLog, 123456.0f, 0x413B9408},
        {"log", fastLog, 0.0f, 0x00000000},     {"log", fastLog, -1.0f, 0x00000000},
        {"log2", fastLog2, 8.0f, 0x40400000},   {"log2", fastLog2, 0.5f, 0xBF800000},
        {"log2", fastLog2, 3.0f, 0x3FCAE00D},   {"log2", fastLog2, 0.1f, 0xC0549A78},
        {"log2", fastLog2, -1.0f, 0x00000000},  {"exp2", fastExp2, 3.0f, 0x41000000},
        {"exp2", fastExp2, 130.0f, 0x7E800000}, {"exp2", fastExp2, -130.0f, 0x00800000},
        {"exp2", fastExp2, 0.5f, 0x3FB504F3},   {"exp2", fastExp2, -2.75f, 0x3E1837F0},
        {"exp2", fastExp2, 10.1f, 0x44892FE2},  {"sqrt", guardedSqrt, -4.0f, 0x00000000},
        {"sqrt", guardedSqrt, -0.0f, 0x80000000}, {"sqrt", guardedSqrt, 2.25f, 0x3FC00000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitsOf(c.function(c.x)), c.bits) << c.name << "(" << c.x << ")";

    struct PowCase
    {
        float a, b;
        std::uint32_t bits;
    };
    // A negative base works with whole exponents: (-2)^3 is -8 (0xC1000000) and (-2)^2 is 4, but
    // (-2)^0.5 is 0. A zero base gives 0 even for the exponents -1 and 0, where std::pow gives
    // infinity and 1. The last pattern lies one step below the float nearest to 1/9, so a more
    // accurate power would fail here.
    const PowCase powCases[] = {{-2, 3, 0xC1000000},   {-2, 2, 0x40800000},      {-2, 0.5f, 0},
                                {0, 2, 0},             {0, -1, 0},               {-0.0f, 0, 0},
                                {9, 0.5f, 0x40400000}, {2.5f, -1.5f, 0x3E8186E2}, {-3, -2, 0x3DE38E38}};
    for (const PowCase& c : powCases)
        EXPECT_EQ(bitsOf(fastPow(c.a, c.b)), c.bits) << "pow(" << c.a << ", " << c.b << ")";
}

TEST(FastMath, StaysCloseToTheExactFunctionsAndPassesNaN)
{
    // Dividing by the exact value makes the tolerance relative, which is needed because the
    // results span many powers of ten. The range stops short of -88 and 89, where the result
    // becomes 0 or infinite.
    for (float x = -80.0f; x < 80.0f; x += 0.37f)
        EXPECT_NEAR(fastExp(x) / std::exp(x), 1.0f, 2e-6f) << x;
    // Multiplying x covers sixty powers of ten in few steps. The tolerance is absolute while the
    // logarithm is smaller than 1 and relative above that, since a purely relative one would
    // shrink to nothing near x = 1.
    for (float x = 1e-30f; x < 1e30f; x *= 3.7f)
        EXPECT_NEAR(fastLog(x), std::log(x), 2e-5f * std::max(1.0f, std::fabs(std::log(x)))) << x;
    // Stays within the exponents -126 to 126, beyond which fastExp2 no longer follows the exact
    // function.
    for (float x = -125.0f; x < 125.0f; x += 0.61f)
        EXPECT_NEAR(fastExp2(x) / std::exp2(x), 1.0f, 2e-6f) << x;
    // NaN must come out as NaN and not as the 0 that negative arguments give to the logarithms and
    // the root. Every ordered comparison with NaN is false, so turning a range test around can
    // change this.
    for (float (*function)(float) : {fastExp, fastExp2, fastLog, fastLog2, guardedSqrt})
        EXPECT_TRUE(std::isnan(function(nan)));
}

// --- Typed operand reads ---------------------------------------------------------------

Slot constantSlot(CookValue value)
{
    // Tests that need a value unknown at cook time clear isConstant afterwards, which leaves the
    // value in the slot.
    Slot slot;
    slot.valid = 1;
    slot.isConstant = 1;
    slot.value = std::move(value);
    return slot;
}

TEST(FoldedValue, ReadsUnconnectedOperandsAsZeroAndRefusesMismatchedOnes)
{
    const Slot integerTwo = constantSlot(2u);
    // Still holds 1.5, so the check for 0 below shows that the value of a non-constant slot is not
    // handed out.
    Slot notConstant = constantSlot(1.5f);
    notConstant.isConstant = 0;

    // A bool read accepts the integer alternative and turns 2 into true, whereas a float read of
    // the same slot throws instead of converting.
    EXPECT_TRUE(FoldedValue<bool>::fromSlot(&integerTwo).value);
    EXPECT_THROW(FoldedValue<float>::fromSlot(&integerTwo), boost::bad_get);
    // A null slot is an unconnected input and counts as a constant zero, so a missing input alone
    // does not stop a node from folding.
    const auto unconnected = FoldedValue<Vf3>::fromSlot(nullptr);
    EXPECT_TRUE(unconnected.isConstant);
    EXPECT_EQ(unconnected.value, Vf3{});
    const auto open = FoldedValue<float>::fromSlot(&notConstant);
    EXPECT_FALSE(open.isConstant);
    EXPECT_EQ(open.value, 0.0f);

    bool matches = true;
    // The tolerant read reports the mismatch through the flag and returns a constant zero where
    // fromSlot would throw.
    const auto tried = FoldedValue<float>::tryFromSlot(&integerTwo, matches);
    EXPECT_FALSE(matches);
    EXPECT_TRUE(tried.isConstant);
    EXPECT_EQ(tried.value, 0.0f);
    // The flag is false at this point, so the call has to set it, not merely clear it on a
    // mismatch.
    FoldedValue<Vf2>::tryFromSlot(nullptr, matches);
    EXPECT_TRUE(matches);
    // The slot holds a float where two components are asked for, yet this counts as a match: the
    // alternative matters only when the slot is constant.
    FoldedValue<Vf2>::tryFromSlot(&notConstant, matches);
    EXPECT_TRUE(matches);
}

// --- The folding rules -----------------------------------------------------------------

// One operand of a case: unconnected, a constant, or a value not known at cook time.
struct Operand
{
    // Unconnected reaches the rule as a null slot, and Open as a slot that has a value but is not
    // marked constant. A rule that used such a value anyway would show it in the result.
    enum Kind { Unconnected, Constant, Open } kind = Unconnected;
    CookValue value;
};

const Operand U{};
Operand C(CookValue value)
{
    return {Operand::Constant, std::move(value)};
}
Operand Open(CookValue value)
{
    return {Operand::Open, std::move(value)};
}
CookValue I(int value)
{
    // CookValue stores integers as unsigned int. The cast wraps, and describe casts back, so I(-1)
    // is printed as -1.
    return static_cast<unsigned int>(value);
}

struct FoldCase
{
    int code;
    // A single type bit that selects the evaluator, for example 0x10 for an integer, 0x100 for a
    // float and 0x400 for three floats.
    std::uint32_t type;
    std::vector<Operand> operands;
    std::optional<CookValue> expected; // empty: the node is not folded
    // Swizzle rows put their component indexes here; the default lets the other rows leave it out.
    std::optional<CookValue> data = {};  // the node's own value
};

// Values compared by alternative and bits, so -0.0 differs from 0.0 and NaN equals NaN.
std::string describe(const CookValue& value)
{
    std::ostringstream out;
    // The alternative index comes first, so integer 1 and float 1 give different texts.
    // Alternatives without a branch below, such as strings, print nothing but this tag.
    out << "alt" << value.which() << ":";
    const auto put = [&out](const float* f, int n) {
        for (int i = 0; i < n; ++i)
            out << " " << f[i] << "/0x" << std::hex << bitsOf(f[i]) << std::dec;
    };
    const auto puti = [&out](const int* v, int n) {
        for (int i = 0; i < n; ++i)
            out << " " << v[i];
    };
    if (const auto* v = boost::get<unsigned int>(&value))
        out << " " << static_cast<int>(*v);
    else if (const auto* v = boost::get<float>(&value))
        put(v, 1);
    else if (const auto* v = boost::get<Vf2>(&value))
        put(v->values, 2);
    else if (const auto* v = boost::get<Vf3>(&value))
        put(v->values, 3);
    else if (const auto* v = boost::get<Vf4>(&value))
        put(v->values, 4);
    else if (const auto* v = boost::get<Vi2>(&value))
        puti(v->values, 2);
    else if (const auto* v = boost::get<Vi3>(&value))
        puti(v->values, 3);
    else if (const auto* v = boost::get<Vi4>(&value))
        puti(v->values, 4);
    return out.str();
}

ParamStructPtr nodeData(const CookValue& value)
{
    ParamStructPtr data(new ParamStruct);
    // Taken from the value itself, so that the type code and the stored alternative agree.
    data->type = cookValueType(value);
    data->value = value;
    return data;
}

// Runs the evaluator of the case's result type on a node of the case's function.
Slot foldCase(const FoldCase& c, const QLMData::Desc::Function* function)
{
    FuncNodeStruct node;
    node.function = function;
    node.type = c.type;
    if (c.data)
        node.data = nodeData(*c.data);
    // Sized before the loop because operands keeps pointers into it; growing it later could leave
    // them dangling.
    std::vector<Slot> operandSlots(c.operands.size());
    std::vector<Slot*> operands;
    for (std::size_t i = 0; i < c.operands.size(); ++i) {
        const Operand& operand = c.operands[i];
        operandSlots[i] = constantSlot(operand.value);
        operandSlots[i].isConstant = operand.kind == Operand::Constant;
        operands.push_back(operand.kind == Operand::Unconnected ? nullptr : &operandSlots[i]);
    }
    Slot slot;
    slot.valid = 1;
    slot.expectedType = c.type;
    // The evaluator is chosen by result type alone and gets the function through the node. This is
    // how the table can ask a code for a type outside its rule.
    const CookTimeEvaluator evaluator = cookTimeEvaluatorFor(c.type);
    // A function that returns a slot can only use non-fatal checks, so the call is guarded
    // separately and the slot goes back unfilled when there is no evaluator.
    EXPECT_NE(evaluator, nullptr);
    if (evaluator)
        evaluator(nullptr, &node, FuncGraphEvaluator::OperandRange(operands.data(), operands.size()), &slot);
    return slot;
}

// Each row gives the code, the result type, the operands, the expected value and, for swizzles,
// the node's own indexes. An expected {} means that the node must not fold, which differs from an
// expected zero. One open operand is enough to prevent folding, even where the other operand would
// settle the result: code 57 with a constant 0 and an open operand stays unfolded.
std::vector<FoldCase> foldingTable()
{
    // The quarter turn expected for the vector (0, 1), that is y = 1 and x = 0. Taking it from the
    // library avoids a typed constant that might differ in the last bit.
    const float pi2 = std::atan2(1.0f, 0.0f);
    // Similar rows can expect different results. Casts to integer round down, so -0.5 gives -1 and
    // -3.7 gives -4, but the scalar cast wraps 3.0e9 to 3000000000 - 4294967296 = -1294967296 and
    // turns NaN into 0, while the vector casts give INT_MIN for both. Modulo takes the sign of the
    // divisor: -7 by 3 gives 2 and 7 by -3 gives -2. When a comparison with NaN fails, the scalar
    // minimum returns its second operand and the vector minimum its first.
    std::vector<FoldCase> t = {
        // sequence: the last operand, constant only when every operand is
        {0, 0x10, {C(I(1)), C(I(7))}, I(7)},
        {0, 0x10, {Open(I(1)), C(I(7))}, {}},
        {0, 0x10, {U, C(I(7))}, I(7)},
        {0, 0x4, {U, C(I(2))}, I(1)},
        {0, 0x200, {C(1.0f), C(Vf2{3, 4})}, Vf2{3, 4}},
        {0, 0x100, {U, U}, 0.0f},
        // vector constructors: components of the constant operands in order, up to N
        {27, 0x400, {C(Vf2{1, 2}), C(Vf2{3, 4})}, Vf3{1, 2, 3}},
        {27, 0x400, {U, C(5.0f)}, Vf3{5, 0, 0}},
        {26, 0x200, {C(1.0f), C(2.0f)}, Vf2{1, 2}},
        {28, 0x800, {C(Vf3{1, 2, 3}), C(Vf2{4, 5})}, Vf4{1, 2, 3, 4}},
        {26, 0x200, {C(1.0f), Open(2.0f)}, {}},
        {28, 0x800, {C(I(9)), C(Vf2{4, 5})}, Vf4{4, 5, 0, 0}},
        {33, 0x20, {C(I(1)), C(I(-2))}, Vi2{1, -2}},
        {34, 0x40, {C(Vi2{1, 2}), C(Vi2{3, 4})}, Vi3{1, 2, 3}},
        {35, 0x80, {C(Vi3{1, 2, 3}), C(I(4))}, Vi4{1, 2, 3, 4}},
        // swizzles: index AND 3 into the input widened with zeros
        {30, 0x200, {C(Vf2{1, 2})}, Vf2{0, 1}, Vi2{3, 0}},
        {30, 0x200, {C(Vf2{1, 2})}, Vf2{2, 1}, Vi2{5, 4}},
        {29, 0x100, {C(Vf3{1, 2, 3})}, 3.0f, I(2)},
        {29, 0x100, {C(Vf3{1, 2, 3})}, 0.0f, I(3)},
        {32, 0x800, {C(Vf2{1, 2})}, Vf4{1, 2, 0, 0}},
        {31, 0x400, {U}, Vf3{}, Vi3{1, 1, 1}},
        {30, 0x200, {Open(Vf2{1, 2})}, {}},
        {38, 0x40, {C(Vi3{1, 2, 3})}, Vi3{3, 2, 1}, Vi3{2, 1, 0}},
        {36, 0x10, {C(Vi2{7, 8})}, I(7)},
        {37, 0x20, {C(I(5))}, Vi2{5, 0}},
        {39, 0x80, {C(Vi4{1, 2, 3, 4})}, Vi4{4, 4, 1, 2}, Vi4{3, 7, 0, 5}},
        // casts
        {40, 0x10, {C(-0.5f)}, I(-1)},
        {40, 0x10, {C(nan)}, I(0)},
        {40, 0x10, {C(3.0e9f)}, I(-1294967296)},
        {40, 0x10, {U}, I(0)},
        {41, 0x20, {C(Vf2{3.7f, -3.7f})}, Vi2{3, -4}},
        {42, 0x40, {C(Vf3{nan, 3.0e9f, -3.0e9f})}, Vi3{INT_MIN, INT_MIN, INT_MIN}},
        {43, 0x80, {C(Vf4{1.5f, -0.0f, 2147483520.0f, -2147483648.0f})}, Vi4{1, 0, 2147483520, INT_MIN}},
        {44, 0x100, {C(I(-1))}, -1.0f},
        {45, 0x200, {C(Vi2{16777217, -3})}, Vf2{16777216.0f, -3}},
        {46, 0x400, {C(Vi3{1, 2, 3})}, Vf3{1, 2, 3}},
        {47, 0x800, {C(Vi4{1, 2, 3, -4})}, Vf4{1, 2, 3, -4}},
        // arithmetic; integers wrap
        {48, 0x10, {C(I(INT_MAX)), C(I(1))}, I(INT_MIN)},
        {48, 0x200, {C(Vf2{1, 2}), C(Vf2{0.5f, -4})}, Vf2{1.5f, -2}},
        {48, 0x100, {U, U}, 0.0f},
        {48, 0x100, {U, Open(1.0f)}, {}},
        {49, 0x40, {C(Vi3{1, 2, INT_MIN}), C(Vi3{3, 2, 1})}, Vi3{-2, 0, INT_MAX}},
        {49, 0x800, {C(Vf4{1, 2, 3, 4}), C(Vf4{4, 3, 2, 1})}, Vf4{-3, -1, 1, 3}},
        {50, 0x10, {C(I(65536)), C(I(65536))}, I(0)},
        {50, 0x80, {C(Vi4{1, 2, 3, 4}), C(Vi4{-1, 2, -3, 4})}, Vi4{-1, 4, -9, 16}},
        {50, 0x100, {C(1.5f), C(-2.0f)}, -3.0f},
        {51, 0x400, {C(Vf3{1, 2, 3}), C(2.0f)}, Vf3{2, 4, 6}},
        {51, 0x200, {C(Vf2{1, 2}), U}, Vf2{0, 0}},
        // division: 0 for a zero divisor; integer quotient truncated, -2^31 / -1 wraps
        {52, 0x10, {C(I(7)), C(I(-2))}, I(-3)},
        {52, 0x10, {C(I(5)), C(I(0))}, I(0)},
        {52, 0x10, {C(I(INT_MIN)), C(I(-1))}, I(INT_MIN)},
        {52, 0x100, {C(1.0f), C(0.0f)}, 0.0f},
        {52, 0x100, {C(1.0f), C(-0.0f)}, 0.0f},
        {52, 0x200, {C(Vf2{1, 1}), C(Vf2{nan, 2})}, Vf2{nan, 0.5f}},
        {52, 0x400, {C(Vf3{1, 2, 3}), C(Vf3{0, -0.0f, 4})}, Vf3{0, 0, 0.75f}},
        // negation
        {53, 0x100, {U}, -0.0f},
        {53, 0x10, {C(I(5))}, I(-5)},
        {53, 0x10, {C(I(INT_MIN))}, I(INT_MIN)},
        {53, 0x400, {C(Vf3{1, -2, 0})}, Vf3{-1, 2, -0.0f}},
        // modulo: float A - floor(A/B)*B, integer truncating, 0 for a zero divisor
        {54, 0x100, {C(-1.0f), C(3.0f)}, 2.0f},
        {54, 0x100, {C(7.0f), C(-3.0f)}, -2.0f},
        {54, 0x10, {C(I(-7)), C(I(3))}, I(2)},
        {54, 0x10, {C(I(7)), C(I(-3))}, I(-2)},
        {54, 0x10, {C(I(7)), C(I(0))}, I(0)},
        {54, 0x100, {C(5.0f), C(-0.0f)}, 0.0f},
        {54, 0x200, {C(Vf2{-1, 7}), C(Vf2{3, -3})}, Vf2{2, -2}},
        // dot: the width that both operands fit
        {55, 0x100, {C(Vf3{1, 2, 3}), U}, 0.0f},
        {55, 0x100, {C(Vf2{1, 2}), C(Vf2{3, 4})}, 11.0f},
        {55, 0x100, {C(Vf4{1, 2, 3, 4}), C(Vf4{1, 1, 1, 1})}, 10.0f},
        {55, 0x100, {C(Vf3{1, 2, 3}), C(Vf2{1, 2})}, {}},
        {55, 0x100, {C(Vf3{1, 2, 3}), Open(Vf2{1, 2})}, {}},
        // logic
        {57, 0x4, {C(I(1)), U}, I(0)},
        {57, 0x4, {C(I(1)), C(I(2))}, I(1)},
        {57, 0x4, {C(I(0)), Open(I(1))}, {}},
        {58, 0x4, {C(I(0)), C(I(1))}, I(1)},
        {58, 0x4, {U, U}, I(0)},
        {59, 0x4, {U}, I(1)},
        {59, 0x4, {C(I(2))}, I(0)},
        // comparisons: integer mode once an operand is a constant non-Float
        {60, 0x4, {C(nan), C(nan)}, I(0)},
        {61, 0x4, {C(nan), C(nan)}, I(1)},
        {62, 0x4, {C(nan), C(1.0f)}, I(0)},
        {63, 0x4, {C(1.0f), C(nan)}, I(0)},
        {64, 0x4, {C(nan), U}, I(0)},
        {65, 0x4, {U, C(nan)}, I(0)},
        {64, 0x4, {C(I(-1)), C(I(0))}, I(1)},
        {60, 0x4, {C(1.0f), C(I(1))}, I(0)},
        {62, 0x4, {C(I(3)), U}, I(1)},
        {63, 0x4, {C(2.0f), C(2.0f)}, I(1)},
        {65, 0x4, {C(I(5)), C(I(4))}, I(0)},
        {61, 0x4, {C(0.0f), C(-0.0f)}, I(0)},
        {60, 0x4, {C(1.0f), Open(1.0f)}, {}},
        // absolute value
        {66, 0x10, {C(I(INT_MIN))}, I(INT_MIN)},
        {66, 0x10, {C(I(-5))}, I(5)},
        {66, 0x100, {C(-0.0f)}, 0.0f},
        {66, 0x200, {C(Vf2{-1, -nan})}, Vf2{1, nan}},
        // functions of the C runtime and the guarded square root
        {67, 0x100, {C(-0.5f)}, -1.0f},
        {67, 0x100, {U}, 0.0f},
        {68, 0x200, {C(Vf2{-0.5f, 1.25f})}, Vf2{-0.0f, 2}},
        {69, 0x100, {C(0.0f)}, 1.0f},
        {70, 0x400, {C(Vf3{0, -0.0f, 0})}, Vf3{0, -0.0f, 0}},
        {75, 0x100, {C(0.0f)}, 0.0f},
        {71, 0x100, {C(-4.0f)}, 0.0f},
        {71, 0x100, {C(-0.0f)}, -0.0f},
        {71, 0x800, {C(Vf4{4, 2.25f, nan, -1})}, Vf4{2, 1.5f, nan, 0}},
        // fast exponentials and logarithms
        {72, 0x100, {C(0.0f)}, 0.0f},
        {72, 0x200, {C(Vf2{1, 0.5f})}, Vf2{0, std::bit_cast<float>(0xBF317218u)}},
        {73, 0x100, {C(1.0f)}, std::bit_cast<float>(0x402DF854u)},
        {73, 0x400, {C(Vf3{0, -88, 89})}, Vf3{1, 0, inf}},
        {74, 0x100, {C(130.0f)}, std::bit_cast<float>(0x7E800000u)},
        {74, 0x200, {C(Vf2{3, -130})}, Vf2{8, std::bit_cast<float>(0x00800000u)}},
        {84, 0x100, {C(-1.0f)}, 0.0f},
        {84, 0x200, {C(Vf2{8, 0.5f})}, Vf2{3, -1}},
        {85, 0x100, {C(-2.0f), C(3.0f)}, -8.0f},
        {85, 0x400, {C(Vf3{-2, -2, 9}), C(Vf3{2, 0.5f, 0.5f})}, Vf3{4, 0, 3}},
        // atan2 of (y, x) from the Float2 (x, y)
        {76, 0x100, {C(Vf2{1, 0})}, 0.0f},
        {76, 0x100, {C(Vf2{0, 1})}, pi2},
        {76, 0x100, {U}, 0.0f},
        // linear interpolation
        {78, 0x100, {C(0.0f), C(10.0f), C(0.25f)}, 2.5f},
        {78, 0x200, {C(Vf2{0, 4}), C(Vf2{10, 8}), C(0.5f)}, Vf2{5, 6}},
        {78, 0x100, {C(0.0f), C(10.0f), Open(0.5f)}, {}},
        // min and max: scalars and vectors keep different operand orders
        {79, 0x100, {C(nan), C(1.0f)}, 1.0f},
        {79, 0x100, {C(1.0f), C(nan)}, nan},
        {79, 0x100, {C(0.0f), C(-0.0f)}, -0.0f},
        {80, 0x100, {C(nan), C(1.0f)}, 1.0f},
        {80, 0x100, {C(-0.0f), C(0.0f)}, 0.0f},
        {79, 0x200, {C(Vf2{nan, 0}), C(Vf2{1, -0.0f})}, Vf2{nan, 0}},
        {80, 0x200, {C(Vf2{1, -0.0f}), C(Vf2{nan, 0})}, Vf2{1, -0.0f}},
        {79, 0x10, {C(I(-3)), C(I(2))}, I(-3)},
        {80, 0x20, {C(Vi2{-3, 5}), C(Vi2{2, -5})}, Vi2{2, 5}},
        // String results never fold
        {0, 0x4000, {U, C(std::string("s"))}, {}},
        {48, 0x4000, {U, U}, {}},
    };
    // Codes that never fold, whatever their operands; and codes asked for a result type
    // outside their rule.
    for (int code = 1; code <= 25; ++code)
        t.push_back({code, 0x100, {U, U, U}, {}});
    // Unconnected operands read as constant zeros, so a code in this list that gained a rule for
    // Float results would fold and fail its row.
    for (int code : {56, 77, 81, 82, 83, 86})
        t.push_back({code, 0x100, {U, U, U}, {}});
    // Gives code 56 two constant three-component operands and a matching result type, so neither a
    // missing operand nor the Float type can be what stops it from folding.
    t.push_back({56, 0x400, {C(Vf3{1, 0, 0}), C(Vf3{0, 1, 0})}, {}});
    // Code 51 folds for the vector results above; a Float result lies outside its rule although
    // both operands are constant.
    t.push_back({51, 0x100, {C(1.0f), C(2.0f)}, {}});
    // Code 52 folds single integers and float vectors, but not integer vectors, even when no
    // divisor is zero.
    t.push_back({52, 0x20, {C(Vi2{4, 4}), C(Vi2{2, 2})}, {}});
    // Code 55 reduces its operands to one Float, so a two-component result is refused.
    t.push_back({55, 0x200, {U, U}, {}});
    return t;
}

TEST(Folding, EveryFunctionCodeFoldsByItsRule)
{
    // One flag per function code, 0 to 86. Table rows index it unchecked, so the size has to grow
    // with the catalogue, together with the loop at the end and the unknown code 87 of the next
    // test.
    std::vector<bool> covered(87, false);
    for (const FoldCase& c : foldingTable()) {
        covered[c.code] = true;
        const Slot slot = foldCase(c, functionByCode(c.code));
        std::ostringstream name;
        name << "code " << c.code << " type 0x" << std::hex << c.type;
        if (!c.expected) {
            EXPECT_EQ(slot.isConstant, 0) << name.str();
            // A node that does not fold must also leave the value at its default, not at a partly
            // computed result.
            EXPECT_EQ(describe(slot.value), describe(CookValue())) << name.str();
            continue;
        }
        EXPECT_EQ(slot.isConstant, 1) << name.str();
        EXPECT_EQ(describe(slot.value), describe(*c.expected)) << name.str();
    }
    // Without this pass, a code that is missing from the table would go unnoticed.
    for (int code = 0; code < 87; ++code)
        EXPECT_TRUE(covered[code]) << "no case for code " << code;
}

TEST(Folding, UnknownCodesAndMismatchedOperands)
{
    auto log = QSharedPointer<VornikTest::LogRecorder>::create();
    // Messages reach the recorder while the guard is in scope, which lets the test compare them.
    Core::Log::ScopedPushLogDelegate guard{log};
    QLMData::Desc::Function unknown;
    // The first number after the known codes 0 to 86.
    unknown.typeId = 87;
    // The code 0 in the row has no effect, because foldCase takes the function from its second
    // argument.
    const Slot slot = foldCase({0, 0x100, {C(1.0f), C(1.0f)}, {}}, &unknown);
    EXPECT_EQ(slot.isConstant, 0);
    // The whole list is compared, so a repeated or additional message fails as well.
    EXPECT_EQ(log->texts(), QStringList{QStringLiteral("Bytecode: Unknown function type")});
    // Asked directly, an unknown code gives a non-constant result even with a bare node and no
    // operands.
    EXPECT_EQ(foldByCode<float>(87, FuncNodeStruct(), {}).isConstant, false);

    // A constant of another alternative than the rule reads propagates boost::bad_get, also
    // from a swizzle's own indexes; the shape-tolerant rules read it as described instead.
    EXPECT_THROW(foldCase({48, 0x100, {C(I(1)), C(1.0f)}, {}}, functionByCode(48)), boost::bad_get);
    // The operand fits its input here, and only the node's own value is a float where integer
    // indexes are read, so the exception comes from the indexes.
    EXPECT_THROW(foldCase({30, 0x200, {C(Vf2{1, 2})}, {}, 1.0f}, functionByCode(30)), boost::bad_get);
}

} // namespace
} // namespace Zelk::Cooker::Detail
