#pragma once
// What the ::base evaluation rules share: their arguments and result fields by the rule's order,
// and float arithmetic that rounds each MDL operation as the interpreter rounds it, so that a
// rule written after a module body gives the body's values.

#include "platform/mdl_runtime/src/evaluation/NativeSupport.h"

#include <array>
#include <cmath>

namespace mdlrt::natives {

// A rule's arguments, read where they lie (the interpreter's frame, the row program's registers
// and constants): a rule is an InPlaceNative.
using RuleArgs = const ArgumentView;

// The calling thread's own T, made at the thread's first call: what a rule keeps from texel to
// texel (one T a use: each use keeps a type of its own). Out of line, so that a rule takes its
// place once a call: a thread-local used inline in this library had its place asked of the
// loader again at each of its uses (a call each, several a texel).
template <class T>
[[gnu::noinline]] T& threadOwn()
{
    thread_local T own;
    return own;
}

// Argument k of the rule's parameter list.
inline const EvalValue& ruleArg(const EvalNode& node, RuleArgs& args, std::size_t k)
{
    return args[static_cast<std::size_t>(node.argIndex[k])];
}
// Result field k of the rule's field list.
inline EvalValue& ruleField(const EvalNode& node, EvalValue& out, std::size_t k)
{
    return out.parts[static_cast<std::size_t>(node.fieldIndex[k])];
}

// A float3 or colour of MDL; +, - and * are float operations, as MDL's on float vectors.
struct Float3
{
    float x = 0, y = 0, z = 0;
};
inline Float3 operator+(Float3 a, Float3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Float3 operator-(Float3 a, Float3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Float3 operator*(Float3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline Float3 operator*(float s, Float3 a)
{
    return {s * a.x, s * a.y, s * a.z};
}
inline Float3 operator/(Float3 a, float s)
{
    return {a.x / s, a.y / s, a.z / s};
}

inline Float3 float3Of(const EvalValue& v)
{
    return {toFloat(v.n[0]), toFloat(v.n[1]), toFloat(v.n[2])};
}
inline void setFloat3(EvalValue& v, Float3 f)
{
    v.n[0] = f.x;
    v.n[1] = f.y;
    v.n[2] = f.z;
}

// ::math functions as the evaluator's natives compute them: in double, rounded once.
inline float mathLerp(float a, float b, float l)
{
    return toFloat(double(a) * (1.0 - double(l)) + double(b) * l);
}
inline Float3 mathLerp(Float3 a, Float3 b, float l)
{
    return {mathLerp(a.x, b.x, l), mathLerp(a.y, b.y, l), mathLerp(a.z, b.z, l)};
}
inline float mathSmoothstep(float a, float b, float l)
{
    if (l <= a)
        return 0;
    if (l >= b)
        return 1;
    const double t = (double(l) - a) / (double(b) - a);
    return toFloat(t * t * (3.0 - 2.0 * t));
}
inline double dotOf(Float3 a, Float3 b)
{
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}
inline float mathDot(Float3 a, Float3 b)
{
    return toFloat(dotOf(a, b));
}
inline float mathLength(Float3 a)
{
    return toFloat(std::sqrt(dotOf(a, a)));
}
inline float mathAverage(Float3 a)
{
    return toFloat((double(a.x) + a.y + a.z) / 3.0);
}
inline float mathLuminance(Float3 a)
{
    return toFloat(0.212671 * a.x + 0.715160 * a.y + 0.072169 * a.z);
}
inline float mathMax(float a, float b)
{
    return a > b ? a : b;
}
inline float mathMin(float a, float b) { return a < b ? a : b; }
inline float mathClamp(float x, float lo, float hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}
inline float mathSqrt(float x)
{
    return toFloat(std::sqrt(double(x)));
}
inline Float3 mathNormalize(Float3 a)
{
    const double l = std::sqrt(dotOf(a, a));
    return l > 0 ? Float3{toFloat(a.x / l), toFloat(a.y / l), toFloat(a.z / l)} : Float3{};
}
inline Float3 mathCross(Float3 a, Float3 b)
{
    return {toFloat(double(a.y) * b.z - double(a.z) * b.y), toFloat(double(a.z) * b.x - double(a.x) * b.z),
            toFloat(double(a.x) * b.y - double(a.y) * b.x)};
}

// A float4x4 of MDL, column by column (the numbers of its EvalValue).
using Matrix = std::array<double, 16>;

// MDL's float4x4 product: each product and each partial sum in float.
inline Matrix matrixProduct(const Matrix& a, const Matrix& b)
{
    Matrix c{};
    for (std::size_t col = 0; col < 4; ++col)
        for (std::size_t row = 0; row < 4; ++row) {
            double s = 0;
            for (std::size_t k = 0; k < 4; ++k)
                s = toFloat(s + toFloat(a[k * 4 + row] * b[col * 4 + k]));
            c[col * 4 + row] = s;
        }
    return c;
}

// The first three components of m * float4(v, w), as MDL's matrix times vector.
inline Float3 transformed(const Matrix& m, Float3 v, float w)
{
    const double column[4] = {v.x, v.y, v.z, w};
    float r[3];
    for (std::size_t row = 0; row < 3; ++row) {
        double s = 0;
        for (std::size_t i = 0; i < 4; ++i)
            s = toFloat(s + toFloat(m[i * 4 + row] * column[i]));
        r[row] = static_cast<float>(s);
    }
    return {r[0], r[1], r[2]};
}

// The state in the baking frame, as ::state's natives give it: object, world and texture space
// coincide, so that the position is the texture coordinate (u, v, 0) in every coordinate system,
// the tangents are x and y and the normal z.
struct FrameState {
    Float3 position, tangentU, tangentV, normal;
};
inline FrameState frameState(const EvalContext& ctx)
{
    return {
        {toFloat(ctx.state.u), toFloat(ctx.state.v), 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
}

// int(x) of a float: truncated, wrapped to 32 bits, 0 for a non-finite value (the evaluator's
// conversion, taken only outside the range of int).
inline int toInt(float x)
{
    if (x >= -2147483648.0f && x < 2147483648.0f)
        return static_cast<int>(x);
    return static_cast<int>(rounded(EvalValue::Int, x));
}

constexpr float Pi = 3.14159265358979323846f;
constexpr float TwoPi = 6.28318530717958647692f;

// The module's bumped_normal: the normal bent by the slope of heights h0, hu and hv one step
// `delta` along the coordinate's tangents.
inline Float3 bumpedNormal(Float3 normal, const EvalValue& uvw, float factor, float h0, float hu, float hv, float delta)
{
    const Float3 slope = (hu - h0) / delta * float3Of(uvw.parts[1]) + (hv - h0) / delta * float3Of(uvw.parts[2]);
    return mathNormalize(normal - factor * slope);
}

// Rules of the noise functions, the flakes, the tiles, the other procedural patterns and the
// coordinate projection and the colour layers; null for other names.
const BaseRule* findNoiseRule(const std::string& name);
const BaseRule* findFlakeRule(const std::string& name);
const BaseRule* findTileRule(const std::string& name);
const BaseRule* findPatternRule(const std::string& name);
const BaseRule* findProjectionRule(const std::string& name);
const BaseRule* findBlendRule(const std::string& name);

} // namespace mdlrt::natives
