/*
 * Evaluates constructor and operator calls whose arguments are constants. foldCall picks a case by
 * the definition's semantic and passes operator names on to foldUnary and foldBinary, which break
 * compounds down to scalars. A scalar travels as a double: scalarOf reads it, applyScalar computes
 * with it, and normalized stores the result in the range and precision of its type. Compounds keep
 * their parts in elements, a matrix as a list of columns. An empty optional means there is no
 * constant, and one such part discards the whole result. Nothing is kept between calls; the size
 * budget for structs is handed down the recursion.
 */
#include "platform/mdl_runtime/lang/Fold.h"

#include <cmath>
#include <cstdint>

namespace mdlrt::lang {

namespace {

// Enums count as scalars because their values are held as integers, so the arithmetic below can
// treat them like int.
bool isScalarLike(const SemanticType* t)
{
    t = t->skipAlias();
    return t->isScalar() || t->kind == TypeKind::Enum;
}

// Stores `v` with the precision and range of the scalar type.
SemanticValue normalized(const SemanticType* type, double v)
{
    SemanticValue out;
    out.type = type;
    switch (type->skipAlias()->kind) {
    case TypeKind::Bool: out.boolean = v != 0.0; break;
    case TypeKind::Int:
    case TypeKind::Enum: {
        // Two's complement wrap-around, as the integer operations of the language.
        const double t = std::trunc(v);
        // Converting a double outside the 64-bit range to an integer is undefined in C++, so NaN,
        // infinities and huge values become 0 first. The rest keep their low 32 bits: 2147483648.0
        // ends up as -2147483648.
        const std::int64_t wide = std::isfinite(t) && std::fabs(t) < 9.2e18 ? static_cast<std::int64_t>(t) : 0;
        out.integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
        break;
    }
    // The operation ran in double; the cast rounds it to float, so a folded value has no more
    // precision than its type.
    case TypeKind::Float: out.number = static_cast<float>(v); break;
    default: out.number = v; break;
    }
    return out;
}

// Applies one operator to two scalars in double, which holds each 32-bit integer exactly. The kind
// selects integer or floating rules for division, remainder and the bit operators. The result is
// still raw: the caller must pass it through normalized, which wraps an integer sum such as
// 2147483647 + 1 to -2147483648.
std::optional<double> applyScalar(const std::string& op, double a, double b, TypeKind kind)
{
    const bool integral = kind == TypeKind::Int || kind == TypeKind::Bool || kind == TypeKind::Enum;
    auto i32 = [](double x) { return static_cast<std::int32_t>(x); };
    if (op == "operator+") return a + b;
    if (op == "operator-") return a - b;
    if (op == "operator*") return a * b;
    if (op == "operator/") {
        if (integral) {
            // Both cases are undefined in C++ and would stop the process on some machines:
            // division by zero, and INT32_MIN / -1, whose result 2147483648 does not fit. The call
            // then stays unfolded.
            if (b == 0.0 || (i32(a) == INT32_MIN && i32(b) == -1))
                return std::nullopt;
            // The division runs on integers so that it truncates toward zero: 7 / -2 gives -3, not
            // -3.5.
            return static_cast<double>(i32(a) / i32(b));
        }
        // Floating division by zero still yields a constant, an infinity or NaN.
        return a / b;
    }
    if (op == "operator%") {
        if (!integral || b == 0.0 || (i32(a) == INT32_MIN && i32(b) == -1))
            return std::nullopt;
        // The sign follows the left operand: -7 % 3 gives -1.
        return static_cast<double>(i32(a) % i32(b));
    }
    if (op == "operator<") return a < b;
    if (op == "operator<=") return a <= b;
    if (op == "operator>") return a > b;
    if (op == "operator>=") return a >= b;
    if (op == "operator==") return a == b;
    if (op == "operator!=") return a != b;
    if (op == "operator&&") return (a != 0.0) && (b != 0.0);
    if (op == "operator||") return (a != 0.0) || (b != 0.0);
    // The bitwise operators are integral only: a float may lie beyond the range of int.
    if (!integral)
        return std::nullopt;
    const std::uint32_t ua = static_cast<std::uint32_t>(i32(a));
    // Only the low five bits of the shift count are used, since shifting a 32-bit value by 32 or
    // more is undefined in C++: 1 << 33 shifts by 1 and gives 2.
    const std::uint32_t sh = static_cast<std::uint32_t>(i32(b)) & 31u;
    if (op == "operator&") return static_cast<double>(i32(a) & i32(b));
    if (op == "operator|") return static_cast<double>(i32(a) | i32(b));
    if (op == "operator^") return static_cast<double>(i32(a) ^ i32(b));
    // The shift is done unsigned, so bits may move into or past the sign bit without overflow.
    if (op == "operator<<") return static_cast<double>(static_cast<std::int32_t>(ua << sh));
    if (op == "operator>>") return static_cast<double>(i32(a) >> sh);
    // Shifts in zeros, unlike operator>>, which works on the signed value: -1 >>> 28 gives 15.
    // With a shift of 0 the result is 4294967295, which normalized turns back into -1.
    if (op == "operator>>>") return static_cast<double>(ua >> sh);
    return std::nullopt;
}

// Components of a value: a scalar is its own single component.
std::vector<SemanticValue> components(const SemanticValue& v)
{
    if (isScalarLike(v.type))
        return {v};
    return v.elements;
}

// The type that foldBinary gives to each part of its result: the column type for a matrix, the
// scalar for a vector or color. Other types come back as they are, without their alias.
const SemanticType* componentType(const SemanticType* t)
{
    t = t->skipAlias();
    if (t->kind == TypeKind::Vector || t->kind == TypeKind::Matrix || t->kind == TypeKind::Color)
        return t->element;
    return t;
}

// Handles matrix * matrix, matrix * vector and vector * matrix, told apart by which operands are
// matrices; foldBinary has ruled out scalars. The inner sizes must agree, as they are not checked
// here. A matrix of 2 columns with 3 rows times one of 4 columns with 2 rows gives 4 columns with
// 3 rows.
std::optional<SemanticValue> matrixMultiply(const SemanticValue& a, const SemanticValue& b, const SemanticType* resultType)
{
    // Column-major: a is columns of vectors (or a row vector), b likewise.
    auto column = [](const SemanticValue& m, int c) -> const SemanticValue& { return m.elements[static_cast<std::size_t>(c)]; };
    const SemanticType* ta = a.type->skipAlias();
    const SemanticType* tb = b.type->skipAlias();
    const SemanticType* rt = resultType->skipAlias();
    SemanticValue out;
    out.type = resultType;
    if (ta->kind == TypeKind::Matrix && tb->kind == TypeKind::Matrix) {
        const int rows = ta->element->size;
        for (int c = 0; c < tb->size; ++c) {
            SemanticValue col;
            col.type = rt->element;
            for (int r = 0; r < rows; ++r) {
                double sum = 0.0;
                for (int k = 0; k < ta->size; ++k)
                    sum += scalarOf(column(a, k).elements[static_cast<std::size_t>(r)]) *
                           scalarOf(column(b, c).elements[static_cast<std::size_t>(k)]);
                // The products are summed in double and rounded to the element type once, at the
                // end.
                col.elements.push_back(normalized(rt->element->element, sum));
            }
            out.elements.push_back(std::move(col));
        }
        return out;
    }
    if (ta->kind == TypeKind::Matrix) { // matrix * column vector
        for (int r = 0; r < ta->element->size; ++r) {
            double sum = 0.0;
            for (int k = 0; k < ta->size; ++k)
                sum += scalarOf(column(a, k).elements[static_cast<std::size_t>(r)]) *
                       scalarOf(b.elements[static_cast<std::size_t>(k)]);
            out.elements.push_back(normalized(rt->element, sum));
        }
        return out;
    }
    // row vector * matrix
    for (int c = 0; c < tb->size; ++c) {
        double sum = 0.0;
        for (int k = 0; k < tb->element->size; ++k)
            sum += scalarOf(a.elements[static_cast<std::size_t>(k)]) *
                   scalarOf(column(b, c).elements[static_cast<std::size_t>(k)]);
        out.elements.push_back(normalized(rt->element, sum));
    }
    return out;
}

// Folds an operator on two values of any shape. The order of the tests matters: matrix products
// and comparisons of compounds must be taken out before the element-wise part, which would
// otherwise multiply cell by cell or return one bool per component.
std::optional<SemanticValue> foldBinary(const std::string& op, const SemanticValue& a, const SemanticValue& b, const SemanticType* resultType)
{
    const SemanticType* ta = a.type->skipAlias();
    const SemanticType* tb = b.type->skipAlias();
    const bool comparison = op == "operator==" || op == "operator!=";
    if (op == "operator*" && (ta->kind == TypeKind::Matrix || tb->kind == TypeKind::Matrix) &&
        !isScalarLike(ta) && !isScalarLike(tb))
        return matrixMultiply(a, b, resultType);
    if (comparison && (!isScalarLike(ta) || !isScalarLike(tb))) {
        // Two compounds are equal only if their types match too, as SemanticValue::operator==
        // compares both. For a scalar against a compound this is false at first and is worked out
        // again below.
        bool equal = isScalarLike(ta) == isScalarLike(tb) && a == b;
        // A vector against a scalar: the scalar against each component.
        if (isScalarLike(ta) != isScalarLike(tb)) {
            const SemanticValue& scalar = isScalarLike(ta) ? a : b;
            equal = true;
            // float3(1, 1, 1) == 1 is true; a single differing component makes it false.
            for (const SemanticValue& e : components(isScalarLike(ta) ? b : a))
                equal = equal && scalarOf(e) == scalarOf(scalar);
        }
        // Serves both operators: for != on unequal values both sides of the inner comparison are
        // false, so the result is true.
        return normalized(resultType, (op == "operator==") == equal ? 1.0 : 0.0);
    }
    if (isScalarLike(ta) && isScalarLike(tb)) {
        const auto r = applyScalar(op, scalarOf(a), scalarOf(b), ta->kind);
        if (!r)
            return std::nullopt;
        return normalized(resultType, *r);
    }
    // Element-wise with a scalar operand broadcast; matrices recurse into columns.
    const std::vector<SemanticValue> ea = components(a);
    const std::vector<SemanticValue> eb = components(b);
    // Unless one side has a single component, both must have the same number, because the loop
    // indexes each up to the larger count.
    const std::size_t n = std::max(ea.size(), eb.size());
    SemanticValue out;
    out.type = resultType;
    const SemanticType* elemType = componentType(resultType);
    for (std::size_t i = 0; i < n; ++i) {
        const SemanticValue& x = ea.size() == 1 ? ea[0] : ea[i];
        const SemanticValue& y = eb.size() == 1 ? eb[0] : eb[i];
        // For matrix + matrix this call gets two columns and recurses once more to reach the
        // scalars. A matrix * scalar passes the scalar down unchanged through both levels.
        auto r = foldBinary(op, x, y, elemType);
        if (!r)
            return std::nullopt;
        out.elements.push_back(std::move(*r));
    }
    return out;
}

// The result keeps the operand's type, so no result type is needed. Compounds are handled part by
// part, and one part without a value discards all.
std::optional<SemanticValue> foldUnary(const std::string& op, const SemanticValue& a)
{
    if (isScalarLike(a.type)) {
        const double x = scalarOf(a);
        // Negating the smallest int gives 2147483648, which normalized wraps back to -2147483648.
        if (op == "operator-") return normalized(a.type, -x);
        if (op == "operator+") return a;
        if (op == "operator!") return normalized(a.type, x == 0.0 ? 1.0 : 0.0);
        if (op == "operator~") return normalized(a.type, static_cast<double>(~static_cast<std::int32_t>(x)));
        return std::nullopt;
    }
    SemanticValue out;
    out.type = a.type;
    for (const SemanticValue& e : a.elements) {
        auto r = foldUnary(op, e);
        if (!r)
            return std::nullopt;
        out.elements.push_back(std::move(*r));
    }
    return out;
}

} // namespace

// The inverse of normalized: it reads the field that the type's kind selects. The value must have
// a type and be a scalar; for other kinds the result is just whatever number holds.
double scalarOf(const SemanticValue& v)
{
    switch (v.type->skipAlias()->kind) {
    case TypeKind::Bool: return v.boolean ? 1.0 : 0.0;
    case TypeKind::Int:
    case TypeKind::Enum: return static_cast<double>(v.integer);
    default: return v.number;
    }
}

SemanticValue makeScalar(const SemanticType* type, double v)
{
    return normalized(type, v);
}

SemanticValue makeString(const SemanticType* type, const std::string& s)
{
    SemanticValue out;
    out.type = type;
    out.text = s;
    return out;
}

// Types are compared by address once aliases are skipped, so an alias equals the type it names,
// and a missing type equals only another missing one. Two NaNs count as equal here, so that a
// value holding one still equals its own copy. The comparison of elements recurses through this
// operator.
bool SemanticValue::operator==(const SemanticValue& o) const
{
    if (type != o.type && (!type || !o.type || type->skipAlias() != o.type->skipAlias()))
        return false;
    return boolean == o.boolean && integer == o.integer &&
           (number == o.number || (std::isnan(number) && std::isnan(o.number))) && text == o.text &&
           invalid == o.invalid && elements == o.elements;
}

namespace {

// Takes one value from the budget; a budget of 3 allows three values and refuses the fourth.
bool spend(std::size_t& budget)
{
    if (budget == 0)
        return false;
    --budget;
    return true;
}

// Counts depth first on one shared budget and stops as soon as it runs out, so a huge value is not
// walked to its end. A float2 costs 3: itself and its two components.
bool withinBudget(const std::vector<SemanticValue>& values, std::size_t& budget)
{
    for (const SemanticValue& v : values)
        if (!spend(budget) || !withinBudget(v.elements, budget))
            return false;
    return true;
}

// The default value with at most `budget` values left for the parts of structs; unbounded
// outside structs (immediate arrays are bounded by their size).
std::optional<SemanticValue> defaultValueWithin(const SemanticType* type, std::size_t* budget)
{
    const SemanticType* t = type->skipAlias();
    SemanticValue v;
    v.type = type;
    switch (t->kind) {
    case TypeKind::Bool:
    case TypeKind::Int:
    case TypeKind::Float:
    case TypeKind::Double:
    case TypeKind::String: return v;
    case TypeKind::Enum:
        // The default of an enum is its first enumerator, whose code need not be 0.
        if (!t->enumValues.empty())
            v.integer = t->enumValues.front().code;
        return v;
    case TypeKind::Vector:
    case TypeKind::Matrix:
    case TypeKind::Color:
        // The result is dereferenced without a check, so the element type must have a default;
        // scalars and vectors do.
        for (int i = 0; i < t->size; ++i)
            v.elements.push_back(*defaultValueWithin(t->element, budget));
        return v;
    case TypeKind::Array:
        if (t->deferred)
            return v; // empty
        for (int i = 0; i < t->size; ++i) {
            auto e = defaultValueWithin(t->element, budget);
            // Outside a struct there is no budget to spend, and each struct element then starts
            // with one of its own.
            if (!e || (budget && !spend(*budget)))
                return std::nullopt;
            v.elements.push_back(std::move(*e));
        }
        return v;
    case TypeKind::Struct: {
        // The outermost struct opens the budget and nested ones draw on the same count. If each
        // struct has two fields of the previous one, starting from two floats, the costs are 2, 6,
        // 14 and so on: the seventh level needs 254 and fits into 256, the eighth needs 510 and
        // has no constant value.
        std::size_t own = MaxFoldedStructValues;
        std::size_t* left = budget ? budget : &own;
        for (const StructMember& m : t->members) {
            if (!spend(*left))
                return std::nullopt;
            if (m.defaultValue) {
                // A default that is still a call has no value to copy. A constant one is charged
                // for its parts too, since the member itself was paid for above.
                if (m.defaultValue->kind != ExpressionKind::Constant ||
                    !withinBudget(m.defaultValue->value.elements, *left))
                    return std::nullopt;
                v.elements.push_back(m.defaultValue->value);
            } else {
                auto e = defaultValueWithin(m.type, left);
                if (!e)
                    return std::nullopt;
                v.elements.push_back(std::move(*e));
            }
        }
        return v;
    }
    case TypeKind::Texture:
    case TypeKind::LightProfile:
    case TypeKind::BsdfMeasurement:
    case TypeKind::Bsdf:
    case TypeKind::HairBsdf:
    case TypeKind::Edf:
    case TypeKind::Vdf:
        // The default of a resource or distribution function is an invalid reference, which is
        // still a constant.
        v.invalid = true;
        return v;
    case TypeKind::Alias: break;
    }
    return std::nullopt;
}

} // namespace

// The budget is a copy, so the caller's number stays as it is. The list itself is not counted; an
// empty one fits a budget of 0.
bool withinFoldedSize(const std::vector<SemanticValue>& values, std::size_t budget)
{
    return withinBudget(values, budget);
}

std::optional<SemanticValue> defaultValue(const SemanticType* type)
{
    return defaultValueWithin(type, nullptr);
}

// Converts by shape, recursing into elements; types that do not fit give nullopt.
std::optional<SemanticValue> convertValue(const SemanticValue& v, const SemanticType* to)
{
    const SemanticType* from = v.type->skipAlias();
    const SemanticType* target = to->skipAlias();
    // The same type under another name: the value is kept, and only the outer type becomes the
    // requested one.
    if (from == target) {
        SemanticValue out = v;
        out.type = to;
        return out;
    }
    if (isScalarLike(from) && target->isScalar())
        return normalized(to, scalarOf(v));
    const bool fromCompound = from->kind == TypeKind::Vector || from->kind == TypeKind::Color ||
                              from->kind == TypeKind::Matrix;
    if (target->kind == TypeKind::Vector || target->kind == TypeKind::Matrix ||
        target->kind == TypeKind::Color) {
        SemanticValue out;
        out.type = to;
        if (isScalarLike(from)) { // splat
            // For a matrix this fills every cell, as each column is splatted in turn; the diagonal
            // form is MatrixDiagonalConstructor in foldCall.
            for (int i = 0; i < target->size; ++i) {
                auto e = convertValue(v, target->element);
                if (!e)
                    return std::nullopt;
                out.elements.push_back(std::move(*e));
            }
            return out;
        }
        // Only the number of direct elements is compared, so a float3 and a color of three
        // components convert into each other. A matrix does not become a vector: its columns have
        // no conversion to a scalar.
        if (fromCompound && v.elements.size() == static_cast<std::size_t>(target->size)) {
            for (const SemanticValue& e : v.elements) {
                auto c = convertValue(e, target->element);
                if (!c)
                    return std::nullopt;
                out.elements.push_back(std::move(*c));
            }
            return out;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

ExpressionPtr makeConstant(SemanticValue v)
{
    auto e = std::make_shared<Expression>();
    e->kind = ExpressionKind::Constant;
    // Read the type before the value is moved away on the next line.
    e->type = v.type;
    e->value = std::move(v);
    return e;
}

// Argument counts are checked where a case may decline the call; elsewhere the arguments must
// already match the constructor's signature, as they are indexed or converted without a check.
std::optional<SemanticValue> foldCall(const SemanticDefinition& def, const std::vector<SemanticValue>& args, const SemanticType* resultType)
{
    const std::string& name = def.simpleName;
    switch (def.semantic) {
    case Semantic::DefaultConstructor:
        return defaultValue(resultType);
    case Semantic::ConversionConstructor:
        if (args.size() == 1)
            return convertValue(args[0], resultType);
        return std::nullopt;
    case Semantic::CopyConstructor:
        return args.empty() ? std::nullopt : std::optional<SemanticValue>(args[0]);
    case Semantic::ElementalConstructor: {
        const SemanticType* t = resultType->skipAlias();
        SemanticValue out;
        out.type = resultType;
        if (t->kind == TypeKind::Struct && args.size() != t->members.size())
            return std::nullopt; // a legacy constructor with fewer fields stays a call
        if (t->kind == TypeKind::Struct || t->kind == TypeKind::Vector || t->kind == TypeKind::Color) {
            out.elements = args;
            if (t->kind != TypeKind::Struct)
                for (SemanticValue& e : out.elements)
                    e = *convertValue(e, t->element);
            return out;
        }
        if (t->kind == TypeKind::Matrix) {
            // As many arguments as columns means that whole columns were given; otherwise they are
            // single cells, column after column. With 2 columns of 3 rows, argument 4 lands in
            // column 1, row 1, since 1 * 3 + 1 = 4.
            if (args.size() == static_cast<std::size_t>(t->size)) {
                out.elements = args;
                return out;
            }
            const int rows = t->element->size;
            for (int c = 0; c < t->size; ++c) {
                SemanticValue col;
                col.type = t->element;
                for (int r = 0; r < rows; ++r)
                    col.elements.push_back(*convertValue(args[static_cast<std::size_t>(c * rows + r)], t->element->element));
                out.elements.push_back(std::move(col));
            }
            return out;
        }
        return std::nullopt;
    }
    case Semantic::MatrixDiagonalConstructor: {
        const SemanticType* t = resultType->skipAlias();
        SemanticValue out;
        out.type = resultType;
        // Without an argument this yields the zero matrix.
        const double d = args.empty() ? 0.0 : scalarOf(args[0]);
        for (int c = 0; c < t->size; ++c) {
            SemanticValue col;
            col.type = t->element;
            for (int r = 0; r < t->element->size; ++r)
                col.elements.push_back(normalized(t->element->element, r == c ? d : 0.0));
            out.elements.push_back(std::move(col));
        }
        return out;
    }
    case Semantic::ArrayConstructor: {
        SemanticValue out;
        out.type = resultType;
        out.elements = args;
        return out;
    }
    case Semantic::FieldAccess: {
        if (args.size() != 1)
            return std::nullopt;
        const SemanticType* st = args[0].type->skipAlias();
        // For a name like "S.x" this looks up "x". Without a dot, npos + 1 wraps to 0 and the
        // whole name is used. The index is valid for elements because a struct value holds one
        // element per member, in order.
        const int index = st->findMember(name.substr(name.find('.') + 1));
        if (index < 0 || static_cast<std::size_t>(index) >= args[0].elements.size())
            return std::nullopt;
        return args[0].elements[static_cast<std::size_t>(index)];
    }
    case Semantic::ArrayIndex: {
        if (args.size() != 2)
            return std::nullopt;
        const std::int64_t i = args[1].integer;
        // An index outside the array has no constant value: index 3 of a 3-element array leaves
        // the call unfolded.
        if (i < 0 || static_cast<std::size_t>(i) >= args[0].elements.size())
            return std::nullopt;
        return args[0].elements[static_cast<std::size_t>(i)];
    }
    case Semantic::ArrayLength:
        if (args.size() != 1)
            return std::nullopt;
        return normalized(resultType, static_cast<double>(args[0].elements.size()));
    case Semantic::Ternary:
        if (args.size() != 3)
            return std::nullopt;
        // Both branches are constants already, so choosing one skips no evaluation.
        return args[0].boolean ? args[1] : args[2];
    case Semantic::Cast:
        if (args.size() != 1)
            return std::nullopt;
        {
            SemanticValue out = args[0];
            // Only the outer type changes; the elements keep their values and their own types.
            out.type = resultType;
            return out;
        }
    default:
        break;
    }
    // The argument count tells unary from binary use, as negation and subtraction are both named
    // "operator-".
    if (name.rfind("operator", 0) == 0) {
        if (args.size() == 1)
            return foldUnary(name, args[0]);
        if (args.size() == 2)
            return foldBinary(name, args[0], args[1], resultType);
    }
    return std::nullopt;
}

} // namespace mdlrt::lang
