#include "module/ValueOrdering.h"

#include "module/KindDispatch.h"

#include <limits>

namespace Zelk::Module {

namespace {

// less(a, b) of two non-empty values of one type, by the kind of a.
bool lessByKind(const Value& a, const Value& b)
{
    const std::int32_t kind = a.getType().kind;
    if (kind == KindColorRGB || kind == KindColorRGBA) {
        return visitNumericOrColorKind<bool>(kind, [&](auto tag) {
            using T = typename decltype(tag)::type;
            const T* x = a.getPtr<T>();
            const T* y = b.getPtr<T>();
            return x && y && *x < *y;
        });
    }
    return visitNumericKind<bool>(kind, [&](auto tag) {
        using T = typename decltype(tag)::type;
        using C = Components<T>;
        const T* x = a.getPtr<T>();
        const T* y = b.getPtr<T>();
        if (!x || !y)
            return false;
        // Lexicographic; a component neither less nor greater (equal or NaN) is passed over.
        for (std::size_t i = 0; i < C::count; ++i) {
            if (C::at(*x, i) < C::at(*y, i))
                return true;
            if (C::at(*x, i) > C::at(*y, i))
                return false;
        }
        return false;
    });
}

bool sameType(const Value& a, const Value& b) { return !a.isEmpty() && !b.isEmpty() && a.getType() == b.getType(); }

template<bool Max>
Value extreme(const Value& a, const Value& b)
{
    return visitNumericOrColorKind<Value>(a.getType().kind, [&](auto tag) {
        using T = typename decltype(tag)::type;
        using C = Components<T>;
        const T* x = a.getPtr<T>();
        const T* y = b.getPtr<T>();
        if (!x || !y)
            return Value();
        T result = *x;
        for (std::size_t i = 0; i < C::count; ++i) {
            const auto& bi = C::at(*y, i);
            if (Max ? bi > C::at(*x, i) : bi < C::at(*x, i))
                C::at(result, i) = bi;
        }
        return Value(std::make_unique<Value::DataT<T>>(Type(a.getType().kind), result));
    });
}

template<class T>
Value filled(std::int32_t kind, typename Components<T>::Scalar scalar)
{
    T value{};
    for (std::size_t i = 0; i < Components<T>::count; ++i)
        Components<T>::at(value, i) = scalar;
    return Value(std::make_unique<Value::DataT<T>>(Type(kind), value));
}

// A bare value of the type's numeric kind whose components all hold pick(limits).
template<class Pick>
Value numericLimit(const Type& type, Pick pick)
{
    return visitNumericKind<Value>(type.kind, [&](auto tag) {
        using T = typename decltype(tag)::type;
        using S = typename Components<T>::Scalar;
        return filled<T>(type.kind, pick(std::type_identity<S>{}));
    });
}

} // namespace

bool Value::operator<(const Value& other) const { return sameType(*this, other) && lessByKind(*this, other); }
bool Value::operator<=(const Value& other) const { return sameType(*this, other) && !lessByKind(other, *this); }
bool Value::operator>(const Value& other) const { return sameType(*this, other) && lessByKind(other, *this); }
bool Value::operator>=(const Value& other) const { return sameType(*this, other) && !lessByKind(*this, other); }

Value maxValue(const Value& a, const Value& b) { return extreme<true>(a, b); }
Value minValue(const Value& a, const Value& b) { return extreme<false>(a, b); }

Value Value::makeLowest(const Type& type)
{
    return numericLimit(type, [](auto s) { return std::numeric_limits<typename decltype(s)::type>::lowest(); });
}

Value Value::makeHighest(const Type& type)
{
    return numericLimit(type, [](auto s) { return std::numeric_limits<typename decltype(s)::type>::max(); });
}

Value Value::makeDefaultSoftMin(const Type& type)
{
    return numericLimit(type, [](auto s) { return typename decltype(s)::type(0); });
}

Value Value::makeDefaultSoftMax(const Type& type)
{
    return numericLimit(type, [](auto s) {
        using S = typename decltype(s)::type;
        return std::is_integral_v<S> ? S(10) : S(1);
    });
}

Value Value::makeLimitsMin(const Type& type)
{
    return numericLimit(type, [](auto s) { return std::numeric_limits<typename decltype(s)::type>::min(); });
}

} // namespace Zelk::Module
