#include "control/qlm/values/ValueVariant.h"

#include "package/io/description/ValueFromText.h"

#include <type_traits>
#include <vector>

namespace Zelk::QLMDataControl {

namespace {

template <class T>
struct IsVec : std::false_type
{
};
template <class T, int N>
struct IsVec<Data::Vec<T, N>> : std::true_type
{
};
template <class T>
struct IsColor : std::false_type
{
};
template <class V>
struct IsColor<Data::Color<V>> : std::true_type
{
};

void appendComponent(QString& text, const QString& component)
{
    if (!text.isEmpty())
        text += QLatin1Char(',');
    text += component;
}

template <class T, int N>
void appendComponents(QString& text, const Data::Vec<T, N>& vec)
{
    for (int i = 0; i < N; ++i) {
        if constexpr (std::is_same_v<T, int>)
            appendComponent(text, QString::number(vec[i]));
        else
            appendComponent(text, QString::number(static_cast<double>(vec[i]), 'g', 6));
    }
}

template <class T, int N>
ValueVariant vecFromVector(const std::vector<T>& values)
{
    Data::Vec<T, N> vec;
    for (int i = 0; i < N; ++i)
        vec[i] = values[i];
    return vec;
}

template <class T>
ValueVariant fromVector(const std::vector<T>& values)
{
    switch (values.size()) {
    case 1:
        return vecFromVector<T, 1>(values);
    case 2:
        return vecFromVector<T, 2>(values);
    case 3:
        return vecFromVector<T, 3>(values);
    case 4:
        return vecFromVector<T, 4>(values);
    default:
        return {};
    }
}

// The alternatives that an any may hold as they are, tried in index order.
template <std::size_t I = 1>
ValueVariant fromHeldAlternative(const boost::any& value)
{
    if constexpr (I < std::variant_size_v<ValueVariant>) {
        using T = std::variant_alternative_t<I, ValueVariant>;
        if (const T* held = boost::any_cast<T>(&value))
            return ValueVariant(std::in_place_index<I>, *held);
        return fromHeldAlternative<I + 1>(value);
    } else {
        return {};
    }
}

} // namespace

QString variantToString(const ValueVariant& value)
{
    return std::visit(
        [](const auto& held) -> QString {
            using T = std::decay_t<decltype(held)>;
            QString text;
            if constexpr (std::is_same_v<T, bool>) {
                text = held ? QStringLiteral("1") : QStringLiteral("0");
            } else if constexpr (std::is_same_v<T, unsigned int>) {
                text = QString::number(held);
            } else if constexpr (IsVec<T>::value) {
                appendComponents(text, held);
            } else if constexpr (IsColor<T>::value) {
                appendComponents(text, held.value);
                if (held.spotColorBookId != 0)
                    text += QLatin1Char('|') + QString::number(held.spotColorBookId) + QLatin1Char(',') +
                            QString::fromStdString(held.spotColorId);
            } else if constexpr (std::is_same_v<T, std::string>) {
                text = QString::fromStdString(held);
            }
            return text;
        },
        value);
}

boost::any variantToAny(const ValueVariant& value)
{
    return std::visit(
        [](const auto& held) -> boost::any {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return boost::any();
            else
                return boost::any(held);
        },
        value);
}

ValueVariant anyToVariant(const boost::any& value)
{
    if (value.empty())
        return {};
    if (const int* held = boost::any_cast<int>(&value))
        return Data::Vec<int, 1>{{*held}};
    if (const float* held = boost::any_cast<float>(&value))
        return Data::Vec<float, 1>{{*held}};
    if (const auto* held = boost::any_cast<std::vector<int>>(&value))
        return fromVector(*held);
    if (const auto* held = boost::any_cast<std::vector<float>>(&value))
        return fromVector(*held);
    return fromHeldAlternative(value);
}

ValueVariant stringToVariant(const QString& text, int type)
{
    boost::any parsed;
    if (!valueFromString(text, static_cast<unsigned>(type), QLatin1Char(','), parsed) || parsed.empty())
        return {};
    return anyToVariant(parsed);
}

int getComponentCount(const ValueVariant& value)
{
    switch (value.index()) {
    case 0:
        return 0;
    case 4:
    case 8:
        return 2;
    case 5:
    case 9:
    case 11:
        return 3;
    case 6:
    case 10:
    case 12:
        return 4;
    default:
        return 1;
    }
}

bool hasColorSpace(const ValueVariant& value)
{
    if (const auto* color = std::get_if<Data::Color<Data::Vec<float, 3>>>(&value))
        return color->spotColorBookId != 0 && !color->spotColorId.empty();
    if (const auto* color = std::get_if<Data::Color<Data::Vec<float, 4>>>(&value))
        return color->spotColorBookId != 0 && !color->spotColorId.empty();
    return false;
}

Data::Color<Data::Vec<float, 3>> variantToColor(const ValueVariant& value)
{
    if (const auto* color = std::get_if<Data::Color<Data::Vec<float, 3>>>(&value))
        return *color;
    if (const auto* color = std::get_if<Data::Color<Data::Vec<float, 4>>>(&value))
        return {{{color->value[0], color->value[1], color->value[2]}}, color->spotColorBookId, color->spotColorId};
    return {};
}

} // namespace Zelk::QLMDataControl
