/*
 * Evaluates a call of a math function on constant arguments, with foldMathCall as the way in.
 * Arguments are flattened into lists of doubles, computed on, and rebuilt as a value of the call's
 * result type. The function's name picks the route: "pow" and the table of elementwise functions
 * run once per component, and the rest are tried as functions of whole vectors. An empty result
 * means the call is not folded here.
 */
#include "platform/mdl_runtime/lang/Fold.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <unordered_map>

// Constant evaluation of the standard math functions: calls of them with constant arguments
// are constant expressions (array sizes, uniform defaults, annotation arguments).
namespace mdlrt::lang {

namespace {

using Lanes = std::vector<double>;

// The components of a scalar, vector or color value.
Lanes lanesOf(const SemanticValue& v)
{
    // A value without elements is a scalar and gives one lane, so the result is never empty.
    if (v.elements.empty())
        return {scalarOf(v)};
    Lanes out;
    for (const SemanticValue& e : v.elements)
        out.push_back(scalarOf(e));
    return out;
}

// A value of `type` (scalar, vector or color) from its components.
SemanticValue fromLanes(const SemanticType* type, const Lanes& lanes)
{
    // The alias is skipped only to learn the shape; the value keeps the type as it was given. A
    // scalar takes the first lane, and otherwise the number of elements follows the lanes, not the
    // type.
    const SemanticType* t = type->skipAlias();
    if (t->isScalar())
        return makeScalar(type, lanes.front());
    SemanticValue out;
    out.type = type;
    for (double x : lanes)
        out.elements.push_back(makeScalar(t->element, x));
    return out;
}

// Component-wise evaluation; scalar arguments apply to every component.
std::optional<SemanticValue> componentWise(const std::vector<SemanticValue>& args, const SemanticType* resultType,
                                           const std::function<double(const Lanes&)>& f)
{
    // The widest argument sets the width and one-lane arguments repeat: clamp((2, -1, 0.5), 0, 1)
    // runs three times and gives (1, 0, 0.5). Arguments with more than one lane must agree in
    // width, as they are indexed without a check.
    std::vector<Lanes> in;
    std::size_t width = 1;
    for (const SemanticValue& a : args) {
        in.push_back(lanesOf(a));
        width = std::max(width, in.back().size());
    }
    Lanes out(width);
    Lanes at(args.size());
    for (std::size_t i = 0; i < width; ++i) {
        for (std::size_t k = 0; k < in.size(); ++k)
            at[k] = in[k].size() == 1 ? in[k][0] : in[k][i];
        out[i] = f(at);
    }
    return fromLanes(resultType, out);
}

// The two early returns also keep the division sound: with a == b every ordinary `l` meets one of
// them. For a = 0, b = 2, l = 0.5, t is 0.25 and the result 0.15625.
double smoothstep(double a, double b, double l)
{
    if (l <= a)
        return 0.0;
    if (l >= b)
        return 1.0;
    const double t = (l - a) / (b - a);
    return t * t * (3.0 - 2.0 * t);
}

double integerPower(double a, double b)
{
    // Integer exponents: exact for the int overloads, negative exponents truncate towards 0.
    const auto base = static_cast<long long>(a);
    auto e = static_cast<long long>(b);
    // The true result is a fraction unless the base is 1 or -1, so it truncates to 0: 2 to the -1
    // gives 0. For -1 the parity decides; e % 2 is -1 for a negative odd exponent, which still
    // counts as true.
    if (e < 0)
        return base == 1 ? 1.0 : (base == -1 ? (e % 2 ? -1.0 : 1.0) : 0.0);
    // Repeated squaring: 3 to the 5 multiplies r by 3 and then by 81, giving 243. Both factors are
    // cut to 32 bits after each step, so the products fit in 64 bits and the result wraps as int
    // does: 2 to the 31 gives -2147483648.
    std::int64_t r = 1;
    for (std::int64_t p = base; e > 0; e >>= 1, p = static_cast<std::int32_t>(p * p))
        if (e & 1)
            r = static_cast<std::int32_t>(r * p);
    return static_cast<double>(r);
}

using Elementwise = std::function<double(const Lanes&)>;

// Each entry computes one component from `a`, which holds that component of each argument in call
// order. Entries read a[1] and a[2] without checking, so the call must have as many arguments as
// the entry uses. Tests such as "isnan" answer 1 or 0.
const std::unordered_map<std::string, Elementwise>& elementwise()
{
    static const std::unordered_map<std::string, Elementwise> table = {
        {"abs", [](const Lanes& a) { return std::fabs(a[0]); }},
        {"acos", [](const Lanes& a) { return std::acos(a[0]); }},
        {"asin", [](const Lanes& a) { return std::asin(a[0]); }},
        {"atan", [](const Lanes& a) { return std::atan(a[0]); }},
        {"atan2", [](const Lanes& a) { return std::atan2(a[0], a[1]); }},
        {"ceil", [](const Lanes& a) { return std::ceil(a[0]); }},
        {"cos", [](const Lanes& a) { return std::cos(a[0]); }},
        {"cosh", [](const Lanes& a) { return std::cosh(a[0]); }},
        {"degrees", [](const Lanes& a) { return a[0] * 180.0 / std::numbers::pi; }},
        {"exp", [](const Lanes& a) { return std::exp(a[0]); }},
        {"exp2", [](const Lanes& a) { return std::exp2(a[0]); }},
        {"floor", [](const Lanes& a) { return std::floor(a[0]); }},
        {"fmod", [](const Lanes& a) { return std::fmod(a[0], a[1]); }},
        {"frac", [](const Lanes& a) { return a[0] - std::floor(a[0]); }},
        {"isnan", [](const Lanes& a) { return std::isnan(a[0]) ? 1.0 : 0.0; }},
        {"isfinite", [](const Lanes& a) { return std::isfinite(a[0]) ? 1.0 : 0.0; }},
        {"lerp", [](const Lanes& a) { return a[0] * (1.0 - a[2]) + a[1] * a[2]; }},
        {"log", [](const Lanes& a) { return std::log(a[0]); }},
        {"log2", [](const Lanes& a) { return std::log2(a[0]); }},
        {"log10", [](const Lanes& a) { return std::log10(a[0]); }},
        {"max", [](const Lanes& a) { return std::max(a[0], a[1]); }},
        {"min", [](const Lanes& a) { return std::min(a[0], a[1]); }},
        {"clamp", [](const Lanes& a) { return std::min(std::max(a[0], a[1]), a[2]); }},
        {"radians", [](const Lanes& a) { return a[0] * std::numbers::pi / 180.0; }},
        {"round", [](const Lanes& a) { return std::round(a[0]); }},
        {"rsqrt", [](const Lanes& a) { return 1.0 / std::sqrt(a[0]); }},
        {"saturate", [](const Lanes& a) { return std::clamp(a[0], 0.0, 1.0); }},
        {"sign", [](const Lanes& a) { return a[0] > 0.0 ? 1.0 : (a[0] < 0.0 ? -1.0 : 0.0); }},
        {"sin", [](const Lanes& a) { return std::sin(a[0]); }},
        {"sinh", [](const Lanes& a) { return std::sinh(a[0]); }},
        {"smoothstep", [](const Lanes& a) { return smoothstep(a[0], a[1], a[2]); }},
        {"sqrt", [](const Lanes& a) { return std::sqrt(a[0]); }},
        {"step", [](const Lanes& a) { return a[1] < a[0] ? 0.0 : 1.0; }},
        {"tan", [](const Lanes& a) { return std::tan(a[0]); }},
        {"tanh", [](const Lanes& a) { return std::tanh(a[0]); }},
    };
    return table;
}

// Functions of whole vectors: their result is a scalar or another vector.
std::optional<SemanticValue> reduction(const std::string& name, const std::vector<SemanticValue>& args, const SemanticType* resultType)
{
    // The caller guarantees a first argument. Each branch below also checks the argument count, so
    // a call of another shape falls through to the empty result.
    const Lanes a = lanesOf(args[0]);
    const Lanes b = args.size() > 1 ? lanesOf(args[1]) : Lanes();
    auto dot = [](const Lanes& x, const Lanes& y) {
        double s = 0.0;
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
            s += x[i] * y[i];
        return s;
    };
    if (name == "dot" && args.size() == 2)
        return makeScalar(resultType, dot(a, b));
    if (name == "length" && args.size() == 1)
        return makeScalar(resultType, std::sqrt(dot(a, a)));
    if (name == "distance" && args.size() == 2) {
        // Sized by the first vector and filled with zeros, so a component the second one lacks
        // would add nothing to the distance.
        Lanes d(a.size());
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            d[i] = a[i] - b[i];
        return makeScalar(resultType, std::sqrt(dot(d, d)));
    }
    if (name == "normalize" && args.size() == 1) {
        // For (3, 4) the length is 5 and the result (0.6, 0.8).
        const double l = std::sqrt(dot(a, a));
        Lanes n = a;
        for (double& x : n)
            x /= l;
        return fromLanes(resultType, n);
    }
    if (name == "cross" && args.size() == 2 && a.size() == 3 && b.size() == 3)
        return fromLanes(resultType, {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]});
    if (name == "average" && args.size() == 1) {
        double s = 0.0;
        for (double x : a)
            s += x;
        return makeScalar(resultType, s / static_cast<double>(a.size()));
    }
    // Dereferencing the iterator is fine because lanesOf yields at least one component.
    if (name == "max_value" && args.size() == 1)
        return makeScalar(resultType, *std::max_element(a.begin(), a.end()));
    if (name == "min_value" && args.size() == 1)
        return makeScalar(resultType, *std::min_element(a.begin(), a.end()));
    if (name == "all" && args.size() == 1)
        return makeScalar(resultType, std::all_of(a.begin(), a.end(), [](double x) { return x != 0.0; }) ? 1.0 : 0.0);
    if (name == "any" && args.size() == 1)
        return makeScalar(resultType, std::any_of(a.begin(), a.end(), [](double x) { return x != 0.0; }) ? 1.0 : 0.0);
    // The weights add up to 1, so a grey colour keeps its value.
    if (name == "luminance" && args.size() == 1 && a.size() == 3)
        return makeScalar(resultType, 0.212671 * a[0] + 0.715160 * a[1] + 0.072169 * a[2]);
    return std::nullopt;
}

} // namespace

// Goes by the definition's simple name alone, so the caller must already know that it is a
// standard math function and not a user's function of the same name.
std::optional<SemanticValue> foldMathCall(const SemanticDefinition& def, const std::vector<SemanticValue>& args, const SemanticType* resultType)
{
    if (args.empty() || !resultType)
        return std::nullopt;
    const SemanticType* result = resultType->skipAlias();
    for (const SemanticValue& a : args) {
        const SemanticType* t = a.type ? a.type->skipAlias() : nullptr;
        if (!t || !(t->isScalar() || t->kind == TypeKind::Vector || t->kind == TypeKind::Color))
            return std::nullopt; // arrays, matrices: left to the runtime
    }
    const std::string& name = def.simpleName;
    // Handled apart from the table because the result type decides the arithmetic: pow(2, -1) is 0
    // for int and 0.5 for floating-point types.
    if (name == "pow") {
        const bool integral = (result->isScalar() ? result : result->element)->kind == TypeKind::Int;
        return componentWise(args, resultType, [integral](const Lanes& a) {
            return integral ? integerPower(a[0], a[1]) : std::pow(a[0], a[1]);
        });
    }
    const auto it = elementwise().find(name);
    if (it != elementwise().end() && (result->isScalar() || result->kind == TypeKind::Vector || result->kind == TypeKind::Color))
        return componentWise(args, resultType, it->second);
    // Also reached by a table name whose result is neither scalar, vector nor color; no branch
    // there knows such a name, so the call stays unfolded.
    return reduction(name, args, resultType);
}

} // namespace mdlrt::lang
