#pragma once

// What graph-input defaults and preset-input values have in common: a constant read as a
// boost::any, with the spot colour of FLOAT3 and FLOAT4 values.

#include "package/content/values/ColorValue.h"
#include "package/content/values/ConstantValueTypes.h"
#include "package/content/values/Parameter.h"

#include <boost/any.hpp>

#include <type_traits>

namespace Zelk::QLMData::InputValueForms {

template <class T>
constexpr bool isColourVector = std::is_same_v<T, Data::Vec<float, 3>> || std::is_same_v<T, Data::Vec<float, 4>>;

inline bool isColourCode(unsigned int code)
{
    return code == Desc::Type::FLOAT3 || code == Desc::Type::FLOAT4;
}

// The constant's value as T; for a colour code whose owner names a spot colour, a colour
// carrying it. Empty when the constant is not of T's class.
template <class T>
boost::any constantToAny(const Data::BaseObject* constant, const Content::SpotColorInfo& spot, bool colourCode)
{
    const auto* typed = dynamic_cast<const ConstantClass<T>*>(constant);
    if (!typed)
        return {};
    if constexpr (isColourVector<T>) {
        if (colourCode && spot.spotColorBookId.value() != 0)
            return Data::Color<T>{typed->value(), spot.spotColorBookId.value(), spot.spotColorId.value()};
    }
    return typed->value();
}

} // namespace Zelk::QLMData::InputValueForms
