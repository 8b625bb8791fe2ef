#pragma once
// Calls a function with the value type of a numeric kind, from int to double4.

#include "module/Value.h"

#include <type_traits>

namespace Zelk::Module {

// Calls f(std::type_identity<T>{}) with the value type T of a numeric kind (int to double4)
// and returns its result; returns R{} for every other kind.
template<class R, class F>
R visitNumericKind(std::int32_t kind, F&& f)
{
    using namespace ValueTypes;
    switch (kind) {
    case KindInt: return f(std::type_identity<int>{});
    case KindInt2: return f(std::type_identity<Int2>{});
    case KindInt3: return f(std::type_identity<Int3>{});
    case KindInt4: return f(std::type_identity<Int4>{});
    case KindUInt: return f(std::type_identity<UInt>{});
    case KindUInt2: return f(std::type_identity<UInt2>{});
    case KindUInt3: return f(std::type_identity<UInt3>{});
    case KindUInt4: return f(std::type_identity<UInt4>{});
    case KindFloat: return f(std::type_identity<float>{});
    case KindFloat2: return f(std::type_identity<Float2>{});
    case KindFloat3: return f(std::type_identity<Float3>{});
    case KindFloat4: return f(std::type_identity<Float4>{});
    case KindDouble: return f(std::type_identity<double>{});
    case KindDouble2: return f(std::type_identity<Double2>{});
    case KindDouble3: return f(std::type_identity<Double3>{});
    case KindDouble4: return f(std::type_identity<Double4>{});
    default: return R{};
    }
}

// The numeric kinds and the two colours.
template<class R, class F>
R visitNumericOrColorKind(std::int32_t kind, F&& f)
{
    if (kind == KindColorRGB)
        return f(std::type_identity<ColorRGB>{});
    if (kind == KindColorRGBA)
        return f(std::type_identity<ColorRGBA>{});
    return visitNumericKind<R>(kind, std::forward<F>(f));
}

// Scalar type and component count of the numeric value types.
template<class T> struct Components {
    using Scalar = T;
    static constexpr std::size_t count = 1;
    static Scalar& at(T& v, std::size_t) { return v; }
    static const Scalar& at(const T& v, std::size_t) { return v; }
};
template<class S, std::size_t N> struct Components<std::array<S, N>> {
    using Scalar = S;
    static constexpr std::size_t count = N;
    static Scalar& at(std::array<S, N>& v, std::size_t i) { return v[i]; }
    static const Scalar& at(const std::array<S, N>& v, std::size_t i) { return v[i]; }
};
template<> struct Components<ColorRGB> {
    using Scalar = float;
    static constexpr std::size_t count = 3;
    static float& at(ColorRGB& c, std::size_t i) { return i == 0 ? c.r : i == 1 ? c.g : c.b; }
    static const float& at(const ColorRGB& c, std::size_t i) { return i == 0 ? c.r : i == 1 ? c.g : c.b; }
};
template<> struct Components<ColorRGBA> {
    using Scalar = float;
    static constexpr std::size_t count = 4;
    static float& at(ColorRGBA& c, std::size_t i) { return i == 0 ? c.r : i == 1 ? c.g : i == 2 ? c.b : c.a; }
    static const float& at(const ColorRGBA& c, std::size_t i) { return i == 0 ? c.r : i == 1 ? c.g : i == 2 ? c.b : c.a; }
};

} // namespace Zelk::Module
