// Operators, constructors, array and field access and ::math for the evaluator.

#include "platform/mdl_runtime/src/database/SemanticCodes.h"
#include "platform/mdl_runtime/src/evaluation/NativeSupport.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>

namespace mdlrt {
namespace natives {

// Numbers of every scalar kind sit in doubles, so this brings a result back to what its kind can
// hold: 0 or 1 for Bool, a wrapped 32-bit integer for Int and Enum, and x unchanged for the kinds
// left to the default case.
double roundedOther(EvalValue::Kind kind, double x)
{
    switch (kind) {
    case EvalValue::Bool: return x != 0 ? 1 : 0;
    case EvalValue::Int:
    case EvalValue::Enum: {
        // Inside the range the conversion truncates as std::trunc does (its sign of zero
        // kept): every integer operation ends here.
        if (x >= -2147483648.0 && x < 2147483648.0) {
            const auto t = static_cast<double>(static_cast<std::int32_t>(x));
            // The conversion through int32 loses the sign of a zero: -0.5 becomes 0 there and is
            // put back to -0.0, which is what std::trunc on the slower path gives too.
            return t == 0 ? std::copysign(0.0, x) : t;
        }
        // NaN fails both range comparisons above, so it arrives here together with the infinities;
        // converting them to an integer would be undefined.
        if (!std::isfinite(x))
            return 0;
        const double t = std::trunc(x);
        // Catches values just below the range whose truncation is still inside it: -2147483648.5
        // fails the first test but truncates to -2147483648.
        if (t >= -2147483648.0 && t <= 2147483647.0)
            return t;
        // fmod brings the value below 2^32 in magnitude, so the conversion to 64 bits cannot
        // overflow, and the unsigned step then wraps it. 3000000000 becomes -1294967296, and
        // 4294967301 becomes 5.
        const auto wide = static_cast<std::int64_t>(std::fmod(t, 4294967296.0));
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
    }
    default: return x;
    }
}

// Sets the kind, element and size and the first components; the slots of n past the new size keep
// their old contents. The count must fit the 8-bit size.
void setFloatVector(EvalValue& v, std::initializer_list<double> components)
{
    v.kind = EvalValue::Vector;
    v.element = EvalValue::Float;
    v.size = static_cast<std::uint8_t>(components.size());
    int i = 0;
    for (double c : components)
        v.n[static_cast<std::size_t>(i++)] = rounded(EvalValue::Float, c);
}

} // namespace natives

namespace {

using namespace natives;
using Args = std::vector<EvalValue>;
using View = ArgumentView;

// An in-place form called with the interpreter's frame: its arguments' places on the stack for
// as many as a call reads in place, on the heap for more (a constructor of a struct of many
// fields), so that no call fails for its count.
bool overFrame(InPlaceNative form, const EvalNode& node, Args& args, EvalValue& out, EvalContext& ctx)
{
    // Left uninitialised on purpose of speed or not, the slots past args.size() hold no valid
    // pointer, so a form may read no further than the view's size.
    std::array<const EvalValue*, View::Max> near;
    std::vector<const EvalValue*> far;
    const EvalValue** at = near.data();
    if (args.size() > near.size()) {
        far.resize(args.size());
        at = far.data();
    }
    // The view points into args and owns nothing: args must not be resized while the form runs,
    // and the form must not keep the pointers after it returns.
    for (std::size_t i = 0; i < args.size(); ++i)
        at[i] = &args[i];
    return form(node, View{at, args.size()}, out, ctx);
}

// A native that reads its arguments where they lie, called with the interpreter's frame.
template <InPlaceNative F>
bool framed(const EvalNode& node, Args& args, EvalValue& out, EvalContext& ctx)
{
    // F is a template argument, so every native gets a frame function with an address of its own,
    // which isBinaryOperator relies on to recognise one.
    return overFrame(F, node, args, out, ctx);
}

// Pairs the frame call with the in-place call of the same F, in the order NativeForms takes them,
// so both ways of calling run one implementation.
template <InPlaceNative F>
constexpr NativeForms forms{framed<F>, F};

// A ::base rule called with the interpreter's frame: the node's in-place form over it.
bool framedRule(const EvalNode& node, Args& args, EvalValue& out, EvalContext& ctx)
{
    // Takes the form from the node at run time instead of from a template argument, so this one
    // function serves the ::base rules; findNative puts the rule's function into the binding's
    // inPlace.
    return overFrame(node.inPlace, node, args, out, ctx);
}

// Stores x as component i of out, in out's precision.
void put(EvalValue& out, int i, double x) { out.n[static_cast<std::size_t>(i)] = rounded(out.scalar(), x); }

// Bool and Enum count as integers here, which sends their arithmetic through integerBinary.
bool integral(EvalValue::Kind k) { return k == EvalValue::Int || k == EvalValue::Bool || k == EvalValue::Enum; }

// Operands of integral kinds hold 32-bit values, so their conversion to 64 bits is exact.
double integerBinary(int op, EvalValue::Kind kind, std::int64_t ia, std::int64_t ib, bool& ok)
{
    switch (op) {
    // The 64-bit product is exact, and its low 32 bits are kept before the conversion to double,
    // since a product near 2^62 would lose low bits in a double. 2147483647 * 2 gives -2.
    case Semantic::Multiply: return rounded(kind, static_cast<double>(static_cast<std::int32_t>(ia * ib)));
    case Semantic::Divide:
        // Tested before dividing because an integer division by zero is undefined. The flag goes
        // up to binaryOperator, which reports the failure; the 0 is just a filler.
        if (ib == 0) { ok = false; return 0; }
        // Truncates toward zero: -7 / 2 is -3. Dividing in 64 bits also lets -2147483648 / -1 give
        // 2147483648, which rounded() wraps back to -2147483648 instead of overflowing.
        return rounded(kind, static_cast<double>(ia / ib));
    case Semantic::Modulo:
        if (ib == 0) { ok = false; return 0; }
        // The remainder takes the sign of the dividend, so -7 % 3 is -1. It is smaller in
        // magnitude than the divisor and needs no wrapping.
        return static_cast<double>(ia % ib);
    // A sum of two 32-bit values is exact in a double, so the wrap can be left to rounded():
    // 2147483647 + 1 gives -2147483648.
    case Semantic::Add: return rounded(kind, static_cast<double>(ia + ib));
    case Semantic::Subtract: return rounded(kind, static_cast<double>(ia - ib));
    case Semantic::ShiftLeft:
        // The shift is done unsigned so that bits may leave at the top, and its count is taken
        // modulo 32, as a larger or negative one would be undefined: 33 shifts by 1, -1 by 31.
        return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(ia) << (ib & 31)));
    // Keeps the sign, so -8 >> 1 is -4; the unsigned shift below fills with zeros and gives
    // 2147483644 for the same operands.
    case Semantic::ShiftRight: return static_cast<double>(static_cast<std::int32_t>(ia) >> (ib & 31));
    case Semantic::UnsignedShiftRight:
        return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(ia) >> (ib & 31)));
    case Semantic::BitwiseAnd:
        // Bools are combined by truth value rather than by bits, so the result is 0 or 1 whatever
        // nonzero number stands for true.
        return kind == EvalValue::Bool ? (ia && ib) : static_cast<double>(static_cast<std::int32_t>(ia & ib));
    case Semantic::BitwiseXor:
        return kind == EvalValue::Bool ? (!ia != !ib) : static_cast<double>(static_cast<std::int32_t>(ia ^ ib));
    case Semantic::BitwiseOr:
        return kind == EvalValue::Bool ? (ia || ib) : static_cast<double>(static_cast<std::int32_t>(ia | ib));
    default: ok = false; return 0;
    }
}

// Floating operands are never converted to integers: a float may lie beyond any integer range.
double binary(int op, EvalValue::Kind kind, double a, double b, bool& ok)
{
    // Comparisons and logical operators come before the split by kind: 32-bit integers are exact
    // in a double, so one set of comparisons serves both. Both operands are already evaluated
    // here, so nothing is short-circuited.
    switch (op) {
    case Semantic::Less: return a < b;
    case Semantic::LessOrEqual: return a <= b;
    case Semantic::GreaterOrEqual: return a >= b;
    case Semantic::Greater: return a > b;
    case Semantic::LogicalAnd: return a != 0 && b != 0;
    case Semantic::LogicalOr: return a != 0 || b != 0;
    default: break;
    }
    // The operands must hold values of their kind by now, as the casts to 64 bits would cut off a
    // fraction.
    if (integral(kind))
        return integerBinary(op, kind, static_cast<std::int64_t>(a), static_cast<std::int64_t>(b), ok);
    switch (op) {
    // The operation is done in double and narrowed once. For float operands this gives the result
    // of the float operation itself, double being wide enough for the second rounding not to show.
    case Semantic::Multiply: return rounded(kind, a * b);
    // A floating division by zero is no failure: it yields an infinity or NaN and leaves ok as it
    // was.
    case Semantic::Divide: return rounded(kind, a / b);
    case Semantic::Add: return rounded(kind, a + b);
    case Semantic::Subtract: return rounded(kind, a - b);
    default: ok = false; return 0;
    }
}

// Deep equality: strings by their text, other values by components, then nested parts, then
// texture. Apart from strings the kinds are not compared, so an int 1 equals a float 1; a NaN
// component makes a value unequal even to itself.
bool sameValue(const EvalValue& a, const EvalValue& b)
{
    if (a.kind == EvalValue::String)
        return a.text == b.text;
    // Checked first because the loops below index b by the sizes of a.
    if (a.count() != b.count() || a.parts.size() != b.parts.size())
        return false;
    for (int i = 0; i < a.count(); ++i)
        if (a.n[static_cast<std::size_t>(i)] != b.n[static_cast<std::size_t>(i)])
            return false;
    for (std::size_t i = 0; i < a.parts.size(); ++i)
        if (!sameValue(a.parts[i], b.parts[i]))
            return false;
    return a.texture == b.texture;
}

// Matrix products: matrix x matrix, matrix x column vector, row vector x matrix.
bool product(const EvalValue& a, const EvalValue& b, EvalValue& out)
{
    // The scalar kind of the result sets the precision of the intermediate steps, so out must have
    // its kind and shape before the call.
    const EvalValue::Kind k = out.scalar();
    // Matrices are stored column after column, size being the number of columns. With 3 rows,
    // column 2 row 1 is component 2 * 3 + 1 = 7.
    auto m = [](const EvalValue& x, int column, int row) { return x.n[static_cast<std::size_t>(column * x.rows + row)]; };
    if (a.kind == EvalValue::Matrix && b.kind == EvalValue::Matrix) {
        for (int c = 0; c < b.size; ++c)
            for (int r = 0; r < a.rows; ++r) {
                // Each product and each partial sum is rounded, in ascending i, so the result is
                // that of arithmetic carried out in the result's precision. Summing in double, or
                // in another order, could change the last bits.
                double sum = 0;
                for (int i = 0; i < a.size; ++i)
                    sum = rounded(k, sum + rounded(k, m(a, i, r) * m(b, c, i)));
                put(out, c * out.rows + r, sum);
            }
        return true;
    }
    // Here b is a column vector and must have as many components as a has columns; the result has
    // one component for each row of a.
    if (a.kind == EvalValue::Matrix) {
        for (int r = 0; r < a.rows; ++r) {
            double sum = 0;
            for (int i = 0; i < a.size; ++i)
                sum = rounded(k, sum + rounded(k, m(a, i, r) * b.n[static_cast<std::size_t>(i)]));
            put(out, r, sum);
        }
        return true;
    }
    // The case left is a row vector times a matrix: each result component is a taken against one
    // column of b, so a needs b.rows components.
    for (int c = 0; c < b.size; ++c) {
        double sum = 0;
        for (int i = 0; i < b.rows; ++i)
            sum = rounded(k, sum + rounded(k, a.n[static_cast<std::size_t>(i)] * m(b, c, i)));
        put(out, c, sum);
    }
    return true;
}

// Expects out to arrive with its kind and size set, as the component loop runs over out.count().
// Equality and matrix products are split off first because they do not map one component to one
// component.
bool binaryOperator(const EvalNode& node, const View& args, EvalValue& out, EvalContext& ctx)
{
    const EvalValue& a = args[0];
    const EvalValue& b = args[1];
    // Equality has its own path because its operands may be strings, structs or arrays, which the
    // component loop cannot compare, and because it yields one value for whole vectors.
    if (node.semantic == Semantic::Equal || node.semantic == Semantic::NotEqual) {
        // A vector against a scalar: the scalar against each component.
        bool same = a.count() == b.count() || a.kind == EvalValue::String ? sameValue(a, b) : true;
        // Runs only where the counts differ: (2, 2, 2) against 2 compares equal, (2, 2, 3) against
        // 2 does not.
        for (int i = 0; a.count() != b.count() && i < std::max(a.count(), b.count()); ++i)
            same = same && at(a, i) == at(b, i);
        // Comparing with the wanted outcome turns the result over for NotEqual: same = false gives
        // false == false, which is 1.
        out.n[0] = same == (node.semantic == Semantic::Equal);
        return true;
    }
    // A matrix times a scalar is not a matrix product and falls through to the component loop, as
    // do two vectors.
    if (node.semantic == Semantic::Multiply && (a.kind == EvalValue::Matrix || b.kind == EvalValue::Matrix) &&
        a.count() > 1 && b.count() > 1)
        return product(a, b, out);
    // Comparisons are on scalars; the rest work component by component.
    const EvalValue::Kind kind = a.count() >= b.count() ? a.scalar() : b.scalar();
    bool ok = true;
    // kind is that of the operands, not of the result: binary() works in it, and put() then rounds
    // to out's own kind, which for a comparison may be another one.
    for (int i = 0; i < out.count(); ++i)
        put(out, i, binary(node.semantic, kind, at(a, i), at(b, i), ok));
    // ok is only ever lowered, so one bad component fails the whole operation: (4, 6) / (2, 0) in
    // integers. The loop still finishes, and fail is called once.
    return ok || ctx.fail("division by zero in '" + node.name + "'");
}

bool unaryOperator(const EvalNode& node, const View& args, EvalValue& out, EvalContext&)
{
    for (int i = 0; i < out.count(); ++i) {
        const double x = at(args[0], i);
        switch (node.semantic) {
        // The complement is taken on 32 bits, so ~5 is -6.
        case Semantic::BitwiseNot: put(out, i, static_cast<double>(~static_cast<std::int32_t>(x))); break;
        case Semantic::LogicalNot: put(out, i, x == 0); break;
        // Negating the smallest integer gives 2147483648, which put() wraps back to -2147483648.
        case Semantic::Minus: put(out, i, -x); break;
        // Unary plus ends here: findNative binds this function to four semantics, and the other
        // three have cases above.
        default: put(out, i, x); break;
        }
    }
    return true;
}

// Moves the fields out of a frame (the interpreter's), copies them from where they lie (the row
// program's registers).
template <class Arguments>
bool construct(const EvalNode& node, Arguments& args, EvalValue& out, EvalContext& ctx)
{
    if (out.kind == EvalValue::Struct || out.kind == EvalValue::Array) {
        // A single argument of the result's own kind is a copy of the whole. The elemental
        // constructor is left out because its one argument is a field, which may itself be a
        // struct or array.
        if (args.size() == 1 && args[0].kind == out.kind && node.semantic != Semantic::ElementalConstructor) {
            out.parts = args[0].parts;
            return true;
        }
        // Without arguments the parts stay as out brought them; otherwise there must be one
        // argument for each part, so out.parts has to be sized beforehand.
        if (!args.empty() && args.size() != out.parts.size())
            return ctx.fail("'" + node.name + "' takes " + std::to_string(out.parts.size()) + " fields");
        for (std::size_t i = 0; i < args.size(); ++i)
            out.parts[i] = std::move(args[i]);
        // With Args this moves the value out; with const View the elements are const, so the same
        // std::move ends up copying and leaves the registers intact.
        return true;
    }
    // No arguments means success with out left as it came. Textures, resources and Df values
    // cannot be built from arguments here.
    if (args.empty() || out.kind == EvalValue::Texture || out.kind == EvalValue::Resource || out.kind == EvalValue::Df)
        return args.empty() || ctx.fail("cannot evaluate the constructor '" + node.name + "'");
    if (out.kind == EvalValue::String) {
        out.text = args[0].text;
        return true;
    }
    // Arguments may be vectors themselves, so components are counted rather than arguments: a pair
    // and two scalars fill four components.
    int given = 0;
    for (std::size_t a = 0; a < args.size(); ++a)
        given += args[a].count();
    const int count = out.count();
    // The diagonal is where column i / rows equals row i % rows: components 0, 4 and 8 of a 3 x 3
    // matrix. The kind is tested first, so out.rows is a divisor for matrices only.
    if (given == 1 && count > 1) {
        // A scalar fills vectors and colours; matrices get it on their diagonal.
        for (int i = 0; i < count; ++i)
            put(out, i, out.kind != EvalValue::Matrix || i / out.rows == i % out.rows ? args[0].n[0] : 0.0);
        return true;
    }
    if (given != count)
        return ctx.fail("'" + node.name + "' gets " + std::to_string(given) + " components for " +
                        std::to_string(count));
    // Components are laid down in argument order, which for a matrix means column by column. One
    // scalar for a scalar also passes here, where put() converts it: 3.7 becomes 3 in an int.
    int i = 0;
    for (std::size_t a = 0; a < args.size(); ++a)
        for (int c = 0; c < args[a].count(); ++c)
            put(out, i++, args[a].n[static_cast<std::size_t>(c)]);
    return true;
}

// Structs and arrays hand over their parts unchanged, with no conversion of the fields; numbers
// are converted by put() to out's kind, a scalar argument being broadcast.
bool cast(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    if (out.kind == EvalValue::Struct || out.kind == EvalValue::Array) {
        out.parts = args[0].parts;
        return true;
    }
    for (int i = 0; i < out.count(); ++i)
        put(out, i, at(args[0], i));
    return true;
}

bool arrayIndex(const EvalNode& node, const View& args, EvalValue& out, EvalContext& ctx)
{
    const EvalValue& a = args[0];
    const double index = args[1].n[0];
    if (a.kind == EvalValue::Array) {
        // The range is tested on the double, before the conversion to an unsigned index, which a
        // negative number would not survive.
        if (index < 0 || index >= static_cast<double>(a.parts.size()))
            return ctx.fail("index " + std::to_string(static_cast<long long>(index)) + " out of range in '" + node.name + "'");
        // Replaces out as a whole, so the element's own kind and shape take the place of those out
        // came with.
        out = a.parts[static_cast<std::size_t>(index)];
        return true;
    }
    // Indexing a matrix selects a column, so the limit is its number of columns, not of
    // components: with 3 columns of 2 rows the last valid index is 2, not 5.
    const int columns = a.kind == EvalValue::Matrix ? a.size : a.count();
    if (index < 0 || index >= columns)
        return ctx.fail("index " + std::to_string(static_cast<long long>(index)) + " out of range in '" + node.name + "'");
    if (a.kind == EvalValue::Matrix) {
        // Copies one column: index 1 of a matrix with 3 rows reads components 3, 4 and 5.
        for (int r = 0; r < a.rows; ++r)
            put(out, r, a.n[static_cast<std::size_t>(static_cast<int>(index) * a.rows + r)]);
    } else {
        put(out, 0, a.n[static_cast<std::size_t>(index)]);
    }
    return true;
}

bool arrayLength(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    // Stored without rounding, as a part count is already a whole number; an empty array gives 0.
    out.n[0] = static_cast<double>(args[0].parts.size());
    return true;
}

// The frame itself becomes the array, one element for each argument, and is left without usable
// values. That is why findNative marks it as moving its arguments and gives it no in-place form.
bool arrayConstruct(const EvalNode&, Args& args, EvalValue& out, EvalContext&)
{
    out.parts = std::move(args);
    return true;
}

bool fieldAccess(const EvalNode& node, Args& args, EvalValue& out, EvalContext& ctx)
{
    // The index was resolved from the field's name when the native was bound, so nothing is looked
    // up by name here. An empty list gives -1 and fails in the test below.
    const int field = node.fieldIndex.empty() ? -1 : node.fieldIndex[0];
    if (field < 0 || static_cast<std::size_t>(field) >= args[0].parts.size())
        return ctx.fail("'" + node.name + "' reads a field the value does not have");
    // Steals the field from the argument, which is thereafter incomplete; the caller must own that
    // value and not read it again.
    out = std::move(args[0].parts[static_cast<std::size_t>(field)]);
    return true;
}

// ---- ::math

template <double (*F)(double)>
bool unaryMath(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    // The argument is first brought to the precision of its kind, so F sees a float value even if
    // the slot holds a finer double. F works in double, and put() rounds its result to out's kind.
    for (int i = 0; i < out.count(); ++i)
        put(out, i, F(rounded(args[0].scalar(), at(args[0], i))));
    return true;
}

template <double (*F)(double, double)>
bool binaryMath(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    // Arguments are read as they lie, and a scalar beside a vector is broadcast, so the maximum of
    // a vector and a single number works on each component.
    for (int i = 0; i < out.count(); ++i)
        put(out, i, F(at(args[0], i), at(args[1], i)));
    return true;
}

template <double (*F)(double, double, double)>
bool ternaryMath(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    // Broadcasting applies to each argument by itself: lerp can take two colours and a single
    // weight.
    for (int i = 0; i < out.count(); ++i)
        put(out, i, F(at(args[0], i), at(args[1], i), at(args[2], i)));
    return true;
}

double degrees(double x) { return x * (180.0 / 3.14159265358979323846); }
double radians(double x) { return x * (3.14159265358979323846 / 180.0); }
// Measured from the floor, so negative numbers also give a fraction from zero up: -0.25 gives
// 0.75.
double frac(double x) { return x - std::floor(x); }
double rsqrt(double x) { return 1.0 / std::sqrt(x); }
// NaN fails both comparisons and is passed through.
double saturate(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }
double sign(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }
double exp2(double x) { return std::exp2(x); }
// Halves go up, toward positive infinity: 2.5 gives 3 and -2.5 gives -2, unlike std::round, which
// gives -3.
double roundHalfUp(double x) { return std::floor(x + 0.5); }
double isnan(double x) { return std::isnan(x) ? 1 : 0; }
double isfinite(double x) { return std::isfinite(x) ? 1 : 0; }
// The edge itself belongs to the upper side: x equal to edge gives 1.
double step(double edge, double x) { return x < edge ? 0 : 1; }
// A failed comparison picks b, so the order matters for NaN: (NaN, 1) gives 1, (1, NaN) gives NaN.
// minOf behaves the same way.
double maxOf(double a, double b) { return a > b ? a : b; }
double minOf(double a, double b) { return a < b ? a : b; }
// The lower bound is tested first and so wins if the bounds are crossed: 5 between 10 and 0 gives
// 10.
double clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }
// This form meets finite end points exactly, a at l = 0 and b at l = 1, which a + l * (b - a) may
// miss by rounding.
double lerp(double a, double b, double l) { return a * (1.0 - l) + b * l; }
double smoothstep(double a, double b, double l)
{
    // The two early returns also guard the division: past them a < l < b holds for ordinary
    // numbers, so b - a is positive, and equal edges never reach it.
    if (l <= a)
        return 0;
    if (l >= b)
        return 1;
    const double t = (l - a) / (b - a);
    // With edges 0 and 4 and l = 1, t is 0.25 and the result 0.0625 * 2.5 = 0.15625.
    return t * t * (3.0 - 2.0 * t);
}

// Adds in double without rounding the partial sums, unlike product(); the caller's put() rounds
// once at the end.
double sum(const EvalValue& v)
{
    double s = 0;
    for (int i = 0; i < v.count(); ++i)
        s += v.n[static_cast<std::size_t>(i)];
    return s;
}

bool average(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    put(out, 0, sum(args[0]) / args[0].count());
    return true;
}

bool maxValue(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    // Starting from the first component rather than from 0 keeps the result right for values that
    // are all negative, and returns a scalar as it is.
    double m = args[0].n[0];
    for (int i = 1; i < args[0].count(); ++i)
        m = maxOf(m, args[0].n[static_cast<std::size_t>(i)]);
    put(out, 0, m);
    return true;
}

bool minValue(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    double m = args[0].n[0];
    for (int i = 1; i < args[0].count(); ++i)
        m = minOf(m, args[0].n[static_cast<std::size_t>(i)]);
    put(out, 0, m);
    return true;
}

bool luminance(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    // The three weights add up to 1, so a grey keeps its value. The argument must have three
    // components.
    put(out, 0, 0.212671 * args[0].n[0] + 0.715160 * args[0].n[1] + 0.072169 * args[0].n[2]);
    return true;
}

bool blackbody(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    const std::array<double, 3> c = blackbodyColor(args[0].n[0]);
    for (int i = 0; i < 3; ++i)
        put(out, i, c[static_cast<std::size_t>(i)]);
    return true;
}

// Indexes b by a's count without broadcasting, so b must have at least as many components as a.
// The sum stays in double until the caller stores it.
double dotOf(const EvalValue& a, const EvalValue& b)
{
    double s = 0;
    for (int i = 0; i < a.count(); ++i)
        s += a.n[static_cast<std::size_t>(i)] * b.n[static_cast<std::size_t>(i)];
    return s;
}

bool dot(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    put(out, 0, dotOf(args[0], args[1]));
    return true;
}

bool length(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    // The root is taken of the unrounded double sum, so squares beyond the float range do not
    // overflow on the way. (3, 4) gives 5.
    put(out, 0, std::sqrt(dotOf(args[0], args[0])));
    return true;
}

bool distance(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    double s = 0;
    for (int i = 0; i < args[0].count(); ++i) {
        const double d = at(args[0], i) - at(args[1], i);
        s += d * d;
    }
    put(out, 0, std::sqrt(s));
    return true;
}

bool normalize(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    const double l = std::sqrt(dotOf(args[0], args[0]));
    // A zero vector gives zeros instead of the NaN of 0 / 0. The length is computed once, before
    // out is written.
    for (int i = 0; i < out.count(); ++i)
        put(out, i, l > 0 ? at(args[0], i) / l : 0.0);
    return true;
}

bool cross(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    // These refer to the arguments' own components, which are still read after out is partly
    // written, so out must not be one of the arguments.
    const auto& a = args[0].n;
    const auto& b = args[1].n;
    put(out, 0, a[1] * b[2] - a[2] * b[1]);
    put(out, 1, a[2] * b[0] - a[0] * b[2]);
    put(out, 2, a[0] * b[1] - a[1] * b[0]);
    return true;
}

bool all(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    // Starts from true, the result for no components, and a single zero turns it to 0 for good;
    // any() below is the mirror image and starts from false.
    out.n[0] = 1;
    for (int i = 0; i < args[0].count(); ++i)
        out.n[0] = out.n[0] != 0 && args[0].n[static_cast<std::size_t>(i)] != 0;
    return true;
}

bool any(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    out.n[0] = 0;
    for (int i = 0; i < args[0].count(); ++i)
        out.n[0] = out.n[0] != 0 || args[0].n[static_cast<std::size_t>(i)] != 0;
    return true;
}

bool transpose(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    const EvalValue& m = args[0];
    // Column c, row r goes to column r, row c, and out.rows must equal m's number of columns. For
    // 2 columns of 3 rows, component 3 (column 1, row 0) lands at 0 * 2 + 1 = 1.
    for (int c = 0; c < m.size; ++c)
        for (int r = 0; r < m.rows; ++r)
            put(out, r * out.rows + c, m.n[static_cast<std::size_t>(c * m.rows + r)]);
    return true;
}

bool floatBitsToInt(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    // The value has to be narrowed to float first, as it is the 32-bit pattern that is wanted: 1.0
    // gives 1065353216. A double holds that integer exactly.
    out.n[0] = std::bit_cast<std::int32_t>(static_cast<float>(args[0].n[0]));
    return true;
}

bool intBitsToFloat(const EvalNode&, const View& args, EvalValue& out, EvalContext&)
{
    out.n[0] = std::bit_cast<float>(static_cast<std::int32_t>(args[0].n[0]));
    return true;
}

// The std functions are overloaded; these wrappers give unaryMath and binaryMath one plain double
// function each to take as a template argument. Arguments outside a function's domain are not
// checked: the arc cosine of 2 is NaN.
double absolute(double x) { return std::fabs(x); }
double arcCos(double x) { return std::acos(x); }
double arcSin(double x) { return std::asin(x); }
double arcTan(double x) { return std::atan(x); }
double ceiling(double x) { return std::ceil(x); }
double cosine(double x) { return std::cos(x); }
double exponential(double x) { return std::exp(x); }
double flooring(double x) { return std::floor(x); }
double logarithm(double x) { return std::log(x); }
double logarithm2(double x) { return std::log2(x); }
double logarithm10(double x) { return std::log10(x); }
double sine(double x) { return std::sin(x); }
double squareRoot(double x) { return std::sqrt(x); }
double tangent(double x) { return std::tan(x); }
double hyperbolicCos(double x) { return std::cosh(x); }
double hyperbolicSin(double x) { return std::sinh(x); }
double hyperbolicTan(double x) { return std::tanh(x); }
double arcTan2(double y, double x) { return std::atan2(y, x); }
// The result has the sign of a, so -7 and 3 give -1, not 2.
double floatMod(double a, double b) { return std::fmod(a, b); }
double power(double a, double b) { return std::pow(a, b); }

std::string simpleName(const DefinitionData& definition)
{
    // "mdl::tex::lookup_float$1.6(texture_2d,...)" -> "lookup_float"
    const std::string name = definition.dbName.substr(0, definition.dbName.find('('));
    // The parameter list was cut off first because its types may contain "::" too, and the search
    // from the end would find one of those.
    const std::size_t colons = name.rfind("::");
    const std::string simple = colons == std::string::npos ? name : name.substr(colons + 2);
    // Without a '$' the search gives npos, and the whole name is kept.
    return simple.substr(0, simple.find('$'));
}

} // namespace

namespace natives {

NativeForms findMath(const std::string& name)
{
    // Built on the first call and shared afterwards. The keys are names as simpleName() leaves
    // them, and an entry carries both call forms.
    static const std::map<std::string, NativeForms> table = {
        {"abs", forms<unaryMath<absolute>>},
        {"acos", forms<unaryMath<arcCos>>},
        {"asin", forms<unaryMath<arcSin>>},
        {"atan", forms<unaryMath<arcTan>>},
        {"ceil", forms<unaryMath<ceiling>>},
        {"cos", forms<unaryMath<cosine>>},
        {"degrees", forms<unaryMath<degrees>>},
        {"exp", forms<unaryMath<exponential>>},
        {"exp2", forms<unaryMath<exp2>>},
        {"floor", forms<unaryMath<flooring>>},
        {"frac", forms<unaryMath<frac>>},
        {"log", forms<unaryMath<logarithm>>},
        {"log2", forms<unaryMath<logarithm2>>},
        {"log10", forms<unaryMath<logarithm10>>},
        {"radians", forms<unaryMath<radians>>},
        {"round", forms<unaryMath<roundHalfUp>>},
        {"rsqrt", forms<unaryMath<rsqrt>>},
        {"saturate", forms<unaryMath<saturate>>},
        {"sign", forms<unaryMath<sign>>},
        {"sin", forms<unaryMath<sine>>},
        {"sqrt", forms<unaryMath<squareRoot>>},
        {"tan", forms<unaryMath<tangent>>},
        {"cosh", forms<unaryMath<hyperbolicCos>>},
        {"sinh", forms<unaryMath<hyperbolicSin>>},
        {"tanh", forms<unaryMath<hyperbolicTan>>},
        {"isnan", forms<unaryMath<isnan>>},
        {"isfinite", forms<unaryMath<isfinite>>},
        {"atan2", forms<binaryMath<arcTan2>>},
        {"fmod", forms<binaryMath<floatMod>>},
        {"max", forms<binaryMath<maxOf>>},
        {"min", forms<binaryMath<minOf>>},
        {"pow", forms<binaryMath<power>>},
        {"step", forms<binaryMath<step>>},
        {"clamp", forms<ternaryMath<clamp>>},
        {"lerp", forms<ternaryMath<lerp>>},
        {"smoothstep", forms<ternaryMath<smoothstep>>},
        {"average", forms<average>},
        {"max_value", forms<maxValue>},
        {"min_value", forms<minValue>},
        {"luminance", forms<luminance>},
        {"blackbody", forms<blackbody>},
        {"max_value_wavelength", forms<maxValue>},
        {"min_value_wavelength", forms<minValue>},
        {"dot", forms<dot>},
        {"length", forms<length>},
        {"distance", forms<distance>},
        {"normalize", forms<normalize>},
        {"cross", forms<cross>},
        {"all", forms<all>},
        {"any", forms<any>},
        {"transpose", forms<transpose>},
        {"float_bits_to_int", forms<floatBitsToInt>},
        {"int_bits_to_float", forms<intBitsToFloat>},
    };
    const auto it = table.find(name);
    // An unknown name gives empty forms rather than an error, so the caller has to notice that no
    // function was set.
    return it == table.end() ? NativeForms{} : it->second;
}

// Compares with the frame form; the address of binaryOperator itself would not match.
bool isBinaryOperator(NativeFunction function) { return function == framed<binaryOperator>; }

double scalarOperator(int semantic, EvalValue::Kind kind, double a, double b, bool& ok)
{
    // Equality is answered here because binary() has no case for it and would lower ok.
    if (semantic == Semantic::Equal || semantic == Semantic::NotEqual)
        return (a == b) == (semantic == Semantic::Equal);
    return binary(semantic, kind, a, b, ok);
}

} // namespace natives

// Operators and constructors are recognised by their semantic, library functions by module and
// then by name. A binding that comes back without a function means that no native was found;
// problem is filled where a field or parameter is missing.
NativeBinding findNative(const DefinitionData& definition)
{
    NativeBinding binding;
    // Gives the field's index, or -1 if the type behind its aliases is not a struct.
    auto structField = [](const nl::IType* declared, const std::string& field) {
        const TypeHandle type = types::skipAliases(declared);
        return type && type->get_kind() == nl::IType::TK_STRUCT
                   ? static_cast<const nl::IType_struct*>(type.get())->find_field(field.c_str())
                   : -1;
    };
    switch (static_cast<int>(definition.semantic)) {
    case Semantic::ConversionConstructor:
    case Semantic::ElementalConstructor:
    case Semantic::CopyConstructor:
    case Semantic::DefaultConstructor:
    case Semantic::MatrixDiagonalConstructor:
        // Two instantiations of one template: the frame form moves its arguments, the in-place
        // form copies them.
        binding.set({construct<Args>, construct<const View>});
        binding.movesArguments = true;
        return binding;
    case Semantic::Cast: binding.set(forms<cast>); return binding;
    case Semantic::ArrayIndex: binding.set(forms<arrayIndex>); return binding;
    case Semantic::ArrayLength: binding.set(forms<arrayLength>); return binding;
    case Semantic::ArrayConstructor:
        // Set directly instead of through forms<>, as there is no in-place variant for it.
        binding.function = arrayConstruct;
        binding.movesArguments = true;
        return binding;
    case Semantic::Ternary: binding.set(forms<cast>); return binding; // the evaluator picks the branch itself
    case Semantic::BitwiseNot:
    case Semantic::LogicalNot:
    case Semantic::Plus:
    case Semantic::Minus: binding.set(forms<unaryOperator>); return binding;
    case Semantic::FieldAccess: {
        const std::string name = simpleName(definition);
        // The name has the form "type.field". Without a dot, npos + 1 wraps to 0 and the whole
        // name is taken as the field.
        const std::string field = name.substr(name.find('.') + 1);
        const int index = definition.parameters.empty() ? -1 : structField(definition.parameters[0].type.get(), field);
        if (index < 0) {
            binding.problem = "no field '" + field + "'";
            return binding;
        }
        // fieldAccess reads its index from the first place of the node's list.
        binding.fields.push_back(index);
        binding.function = fieldAccess;
        binding.movesArguments = true;
        return binding;
    }
    default: break;
    }
    const int semantic = static_cast<int>(definition.semantic);
    if (Semantic::isBinaryOperator(semantic)) {
        binding.set(forms<binaryOperator>);
        return binding;
    }
    const std::string name = simpleName(definition);
    if (definition.moduleDbName == "mdl::math") {
        binding.set(findMath(name));
    } else if (definition.moduleDbName == "mdl::state") {
        // findState sets the two flags through its reference parameters, as they differ from one
        // state function to the next.
        binding.function = findState(name, binding.readsState, binding.readsPosition);
    } else if (definition.moduleDbName == "mdl::tex") {
        // Texture functions are marked as reading state and position without asking which one it
        // is.
        binding.readsState = true;
        binding.readsPosition = true;
        binding.function = findTex(name, definition);
    } else if (definition.moduleDbName == "mdl::scene") {
        binding.function = findScene(name);
    } else if (definition.moduleDbName == "mdl::base") {
        const BaseRule* rule = findBaseRule(name);
        if (!rule)
            return binding;
        // The indices are stored in the order the rule lists its fields, so the rule can fill its
        // results by position. A missing field returns before a function is set.
        for (const std::string& field : rule->resultFields) {
            const int index = structField(definition.returnType.get(), field);
            if (index < 0) {
                binding.problem = "its result has no field '" + field + "'";
                return binding;
            }
            binding.fields.push_back(index);
        }
        // Maps the rule's parameters to the definition's by name: a rule listing b, a for a
        // function declared with a, b gets the indices 1, 0.
        for (const std::string& parameter : rule->parameters) {
            int index = -1;
            for (std::size_t i = 0; i < definition.parameters.size(); ++i)
                if (definition.parameters[i].name == parameter)
                    index = static_cast<int>(i);
            if (index < 0) {
                binding.problem = "it has no parameter '" + parameter + "'";
                return binding;
            }
            binding.arguments.push_back(index);
        }
        binding.readsState = rule->readsState;
        binding.readsPosition = rule->readsPosition;
        // framedRule is the same for each rule and finds the actual one through inPlace, so the
        // two have to be set together.
        binding.function = framedRule;
        binding.inPlace = rule->function;
        binding.rule = true;
    }
    return binding;
}

} // namespace mdlrt
