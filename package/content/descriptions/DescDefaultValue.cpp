#include "package/content/descriptions/DescDefaultValue.h"

#include "data/attribute/Vec.h"
#include "package/content/values/ColorValue.h"

#include <string>
#include <type_traits>

namespace Zelk::QLMData {

namespace {

template <class T>
struct IsVec : std::false_type
{
};
template <class V, int N>
struct IsVec<Data::Vec<V, N>> : std::true_type
{
};

// All components one (or zero); text has no neutral value.
template <class T>
T neutralValue(bool one)
{
    if constexpr (std::is_same_v<T, bool>) {
        return one;
    } else if constexpr (IsVec<T>::value) {
        T value;
        for (int i = 0; i < T::size; ++i)
            value[i] = one ? typename T::ValueType(1) : typename T::ValueType(0);
        return value;
    } else {
        return T{};
    }
}

} // namespace

template <class T>
T strictValueFromAny(const Desc::DescParameter& parameter)
{
    const boost::any& stored = parameter.defaultValue;
    if (stored.empty())
        return T{};
    if (const T* value = boost::any_cast<T>(&stored))
        return *value;
    throw boost::bad_any_cast();
}

template <class T>
T valueFromAny(const Desc::DescParameter& parameter)
{
    const boost::any& stored = parameter.defaultValue;
    if constexpr (std::is_same_v<T, bool>) {
        if (const bool* value = boost::any_cast<bool>(&stored))
            return *value;
        if (const auto* value = boost::any_cast<Data::Vec<int, 1>>(&stored))
            return (*value)[0] != 0;
        return false;
    } else if constexpr (std::is_same_v<T, Data::Vec<int, 1>>) {
        if (const unsigned int* value = boost::any_cast<unsigned int>(&stored))
            return T{{static_cast<int>(*value)}};
        return strictValueFromAny<T>(parameter);
    } else if constexpr (std::is_same_v<T, Data::Vec<float, 3>> || std::is_same_v<T, Data::Vec<float, 4>>) {
        if (const auto* colour = boost::any_cast<Data::Color<T>>(&stored))
            return colour->value;
        return strictValueFromAny<T>(parameter);
    } else {
        return strictValueFromAny<T>(parameter);
    }
}

template <class T>
T Desc::DescParameter::getDefaultValue(bool useFlags, const DescParameter& parameter)
{
    if (useFlags && (parameter.flags & NeutralZeroDefault))
        return neutralValue<T>(false);
    if (useFlags && (parameter.flags & NeutralOneDefault))
        return neutralValue<T>(true);
    return valueFromAny<T>(parameter);
}

#define QLM_DEFAULT_VALUE_READINGS(...)                                                                                \
    template __VA_ARGS__ strictValueFromAny<__VA_ARGS__>(const Desc::DescParameter&);                                  \
    template __VA_ARGS__ valueFromAny<__VA_ARGS__>(const Desc::DescParameter&);                                        \
    template __VA_ARGS__ Desc::DescParameter::getDefaultValue<__VA_ARGS__>(bool, const Desc::DescParameter&);

QLM_DEFAULT_VALUE_READINGS(bool)
QLM_DEFAULT_VALUE_READINGS(std::string)
QLM_DEFAULT_VALUE_READINGS(Data::Vec<int, 1>)
QLM_DEFAULT_VALUE_READINGS(Data::Vec<int, 2>)
QLM_DEFAULT_VALUE_READINGS(Data::Vec<int, 3>)
QLM_DEFAULT_VALUE_READINGS(Data::Vec<int, 4>)
QLM_DEFAULT_VALUE_READINGS(Data::Vec<float, 1>)
QLM_DEFAULT_VALUE_READINGS(Data::Vec<float, 2>)
QLM_DEFAULT_VALUE_READINGS(Data::Vec<float, 3>)
QLM_DEFAULT_VALUE_READINGS(Data::Vec<float, 4>)
template unsigned int strictValueFromAny<unsigned int>(const Desc::DescParameter&);

#undef QLM_DEFAULT_VALUE_READINGS

} // namespace Zelk::QLMData
