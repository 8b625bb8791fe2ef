/*
 * Converts values between kinds through a square table of converters, indexed by source kind and
 * target kind. Construction fills the diagonal with the identity, then adds a typed conversion for
 * the allowed pairs of base value types, and last the enum converters. convert checks both kinds,
 * picks the slot and calls it; an unfilled slot gives an empty Value. The typed conversions are
 * built from a shape description of each type and a rule for single elements, so a new base type
 * needs a shape, a place in the type tuple and a fixed kind.
 */
#include "module/ValueConverter.h"

#include "module/CompoundValues.h"
#include "module/KindDispatch.h"

#include <climits>
#include <cmath>
#include <tuple>

namespace Zelk::Module {

namespace {

// ---- element rules ----

// Halves away from zero; NaN, infinities and results outside the int range give INT_MIN.
int roundToInt(float v)
{
    // The upper bound is exclusive because a float cannot hold 2147483647; the nearest float is
    // 2147483648, already too large. The test comes before the cast since casting an out-of-range
    // value is undefined, and a NaN fails both comparisons.
    const float r = std::roundf(v);
    return (r >= -2147483648.0f && r < 2147483648.0f) ? int(r) : INT_MIN;
}

int roundToInt(double v)
{
    // A double holds 2147483647 exactly, so the bound can be inclusive here. 2.5 gives 3 and -2.5
    // gives -3.
    const double r = std::round(v);
    return (r >= -2147483648.0 && r <= 2147483647.0) ? int(r) : INT_MIN;
}

// The order of the cases matters: a bool source is settled first, as 1 or 0, and float to int must
// reach the rounding rule before the plain cast, which would truncate.
template<class To, class From>
To convertElement(From v)
{
    if constexpr (std::is_same_v<From, bool>)
        return v ? To(1) : To(0);
    else if constexpr (std::is_same_v<To, bool>)
        return v != From(0); // a NaN compares unequal and gives true
    else if constexpr (std::is_same_v<To, int> && std::is_floating_point_v<From>)
        return roundToInt(v);
    else
        return static_cast<To>(v);
}

// Luminance in single precision: (11 r + 16 g + 5 b) / 32, summed left to right.
float luminance(float r, float g, float b)
{
    // The weights add up to 32, so white (1, 1, 1) gives exactly 1, and pure red gives 11 / 32 =
    // 0.34375.
    const float p = 11.0f * r;
    const float q = 16.0f * g;
    const float s = p + q;
    const float t5 = 5.0f * b;
    const float t = s + t5;
    return t * 0.03125f;
}

// ---- shapes of the base value types ----

template<class T> struct Shape;
// E is the element type, n the number of components, and colour selects access through Components
// instead of an index. A type without a specialisation does not compile.
template<> struct Shape<bool> { using E = bool; static constexpr std::size_t n = 1; static constexpr bool colour = false; };
template<> struct Shape<int> { using E = int; static constexpr std::size_t n = 1; static constexpr bool colour = false; };
template<> struct Shape<float> { using E = float; static constexpr std::size_t n = 1; static constexpr bool colour = false; };
template<> struct Shape<double> { using E = double; static constexpr std::size_t n = 1; static constexpr bool colour = false; };
template<class S, std::size_t N> struct Shape<std::array<S, N>> {
    using E = S; static constexpr std::size_t n = N; static constexpr bool colour = false;
};
template<> struct Shape<ColorRGB> { using E = float; static constexpr std::size_t n = 3; static constexpr bool colour = true; };
template<> struct Shape<ColorRGBA> { using E = float; static constexpr std::size_t n = 4; static constexpr bool colour = true; };

template<class T>
typename Shape<T>::E componentOf(const T& v, std::size_t i)
{
    // Scalars ignore the index; the compile-time branch keeps v[i] from being instantiated for
    // them.
    if constexpr (Shape<T>::n == 1)
        return v;
    else if constexpr (Shape<T>::colour)
        return Components<T>::at(v, i);
    else
        return v[i];
}

template<class T>
void setComponent(T& v, std::size_t i, typename Shape<T>::E c)
{
    if constexpr (Shape<T>::n == 1)
        v = c;
    else if constexpr (Shape<T>::colour)
        Components<T>::at(v, i) = c;
    else
        v[i] = c;
}

// One typed conversion between two base value types, by the shape rules: a scalar source
// spreads, a vector source gives a scalar target its x (booleans: any component set;
// colours: the luminance), vectors go component by component with zero fill, a missing
// alpha is 1 and a ColorRGB gives a four-component target a fourth component of one.
template<class S, class T>
Value convertTyped(const Value& source, const Type&)
{
    using SE = typename Shape<S>::E;
    using TE = typename Shape<T>::E;
    constexpr std::size_t sn = Shape<S>::n;
    constexpr std::size_t tn = Shape<T>::n;
    // The cast is unchecked: the source must hold a DataT<S>, which the table relies on the
    // source's kind to ensure.
    const S& s = *static_cast<const S*>(source.data()->getValuePointer());
    T t{};
    if constexpr (tn == 1 && !Shape<T>::colour) {
        if constexpr (sn == 1) {
            t = convertElement<TE>(s);
        } else if constexpr (Shape<S>::colour) {
            // The alpha of a ColorRGBA is ignored. A luminance of 0.5 gives an int target 1.
            t = convertElement<TE>(luminance(componentOf(s, 0), componentOf(s, 1), componentOf(s, 2)));
        } else if constexpr (std::is_same_v<SE, bool>) {
            bool any = false;
            for (std::size_t i = 0; i < sn; ++i)
                any = any || componentOf(s, i);
            t = convertElement<TE>(any);
        } else {
            t = convertElement<TE>(componentOf(s, 0));
        }
    } else {
        for (std::size_t i = 0; i < tn; ++i) {
            // Stays zero when no case below applies: Float2 (3, 4) to Float3 gives (3, 4, 0).
            TE c = TE(0);
            if (sn == 1)
                c = convertElement<TE>(componentOf(s, 0));
            else if (i < sn)
                c = convertElement<TE>(componentOf(s, i));
            else if (i == 3 && Shape<S>::colour)
                c = TE(1);
            // Runs after the spread so that it overrides it: a float 0.5 becomes (0.5, 0.5, 0.5,
            // 1) as a ColorRGBA but four times 0.5 as a Float4. Four-component sources keep their
            // own fourth value.
            if (i == 3 && std::is_same_v<T, ColorRGBA> && sn < 4)
                c = TE(1);
            setComponent(t, i, c);
        }
    }
    // The result has the plain kind of T with no modifier; the target's modifier is not carried
    // over.
    return Value(std::make_unique<Value::DataT<T>>(Type(fixedKindOf<T>()), t));
}

using BaseTypes = std::tuple<bool, ValueTypes::Bool2, ValueTypes::Bool3, ValueTypes::Bool4, int, ValueTypes::Int2,
                             ValueTypes::Int3, ValueTypes::Int4, float, ValueTypes::Float2, ValueTypes::Float3,
                             ValueTypes::Float4, double, ValueTypes::Double2, ValueTypes::Double3, ValueTypes::Double4,
                             ColorRGB, ColorRGBA>;

// Relies on the four int kinds being consecutive in Kind.
bool isIntKind(std::int32_t kind) { return kind >= KindInt && kind <= KindInt4; }

// ---- enums ----

Enum enumFromInt(int n, const std::shared_ptr<EnumDesc>& desc)
{
    if (!desc)
        return Enum();
    if (desc->hasValue(n))
        return Enum(desc, n);
    // A number the description lacks falls back to its first entry: with entries 1 and 2, the
    // number 7 gives 1.
    if (const auto first = desc->getFirstIntValue())
        return Enum(desc, *first);
    return Enum();
}

Value intToEnum(const Value& source, const Type& target)
{
    // Dereferences without a test, so the source must hold a plain int payload.
    return Value(enumFromInt(*source.getPtr<int>(), target.getEnumDesc()));
}

Value enumToInt(const Value& source, const Type&)
{
    const Enum* e = source.getPtr<Enum>();
    return e ? e->getValue() : Value();
}

Value enumToEnum(const Value& source, const Type& target)
{
    const Enum* e = source.getPtr<Enum>();
    if (!e)
        return Value();
    const auto desc = target.getEnumDesc();
    // A target without entries (or without a description) keeps the source enum.
    if (!desc || desc->entries.empty())
        return Value(*e);
    // Enums are matched by number, not by entry name, with the same fallback to the target's first
    // entry.
    const auto v = e->getIntValue();
    return Value(v ? enumFromInt(*v, desc) : Enum());
}

} // namespace

ValueConverter::~ValueConverter() = default;

Value identityConverter(const Value& source, const Type&) { return source; }

ValueConverterBaseTypes::ValueConverterBaseTypes()
    : m_converters(std::make_unique<Converter[]>(std::size_t(KindCount) * KindCount)),
      m_converterCount(std::uint64_t(KindCount) * KindCount), m_kindCount(KindCount)
{
    constructor();
}

ValueConverterBaseTypes::~ValueConverterBaseTypes() = default;

// Later registrations replace earlier ones, so the identity diagonal has to come first. Kinds
// outside the tuple, the unsigned ones among them, keep just the identity unless an enum converter
// is added.
void ValueConverterBaseTypes::constructor()
{
    for (int k = 0; k < int(m_kindCount); ++k)
        registerConverter(k, k, Converter(&identityConverter));

    // The tuple elements serve only as carriers of their types; their values are never read. One
    // call fills the row of source type S.
    auto registerRow = [this]<class S>(std::type_identity<S>) {
        std::apply(
            [this](auto... targets) {
                (
                    [this](auto target) {
                        using T = decltype(target);
                        constexpr std::int32_t s = fixedKindOf<S>();
                        constexpr std::int32_t t = fixedKindOf<T>();
                        // No converters among the int kinds but from int itself.
                        if (s != t && !(isIntKind(s) && isIntKind(t) && s != KindInt))
                            registerConverter(s, t, Converter(&convertTyped<S, T>));
                    }(targets),
                    ...);
            },
            BaseTypes{});
        if constexpr (std::is_same_v<S, int>)
            registerConverter(KindInt, KindEnum, Converter(&intToEnum));
    };
    std::apply([&](auto... sources) { (registerRow(std::type_identity<decltype(sources)>{}), ...); }, BaseTypes{});
    registerConverter(KindEnum, KindInt, Converter(&enumToInt));
    // Replaces the identity set above, because two enum types of the same kind can have different
    // descriptions.
    registerConverter(KindEnum, KindEnum, Converter(&enumToEnum));
}

std::int64_t ValueConverterBaseTypes::converterIndex(int sourceKind, int targetKind) const
{
    // Row by source, column by target: int (6) to float (14) is 6 * 36 + 14 = 230, while float to
    // int is 510.
    return std::int64_t(sourceKind) * std::int64_t(m_kindCount) + std::int64_t(targetKind);
}

void ValueConverterBaseTypes::registerConverter(int sourceKind, int targetKind, Converter converter)
{
    // A negative index wraps to a huge unsigned number, so the single comparison below rejects it
    // too.
    const std::uint64_t index = std::uint64_t(converterIndex(sourceKind, targetKind));
    if (index < m_converterCount)
        m_converters[index] = std::move(converter);
}

ValueConverterBaseTypes::Converter ValueConverterBaseTypes::getConverter(int sourceKind, int targetKind) const
{
    // Checks only the combined index: source 6 with target 36 gives 252, the slot of pair (7, 0).
    // Callers must check the kinds themselves, as convert does.
    const std::uint64_t index = std::uint64_t(converterIndex(sourceKind, targetKind));
    return index < m_converterCount ? m_converters[index] : Converter();
}

Value ValueConverterBaseTypes::convert(const Value& source, const Type& target) const
{
    // An empty source counts as kind 0, whose row holds only the identity, so every target yields
    // an empty Value.
    const int sourceKind = source.isEmpty() ? KindNone : source.getType().kind;
    // Kinds outside 0 to 35 are refused even where their index falls inside the table.
    if (sourceKind < 0 || sourceKind >= int(m_kindCount) || target.kind < 0 || target.kind >= int(m_kindCount))
        return Value();
    const Converter converter = getConverter(sourceKind, target.kind);
    return converter ? converter(source, target) : Value();
}

} // namespace Zelk::Module
