#include "control/qlm/values/QLMValueConversion.h"

#include "data/attribute/Vec.h"
#include "package/content/values/ColorValue.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescType.h"

#include <cmath>
#include <limits>
#include <string>

namespace Zelk::QLMDataControl {

namespace Type = QLMData::Desc::Type;

namespace {

// float to int: toward zero, the nearest limit outside the int range, NaN to 0.
int truncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

template <class To, class From>
To convertVectorComponent(From value)
{
    if constexpr (std::is_same_v<To, From>)
        return value;
    else if constexpr (std::is_same_v<To, float>)
        return static_cast<float>(value);
    else
        return truncateToInt(value);
}

// One ordered pair of vector classes; false when in does not hold exactly S.
template <class T, class S>
bool convertVectorPair(boost::any& out, const boost::any& in)
{
    const S* source = boost::any_cast<S>(&in);
    if (!source)
        return false;
    T target{};
    for (int i = 0; i < std::min(S::size, T::size); ++i)
        target[i] = convertVectorComponent<typename T::ValueType>((*source)[i]);
    out = target;
    return true;
}

// Calls visitor with a zero value of the vector class of a vector flag; false for any other.
template <class Visitor>
bool visitVectorFlag(int type, Visitor&& visitor)
{
    switch (type) {
    case Type::INTEGER1:
        return visitor(Data::Vec<int, 1>{});
    case Type::INTEGER2:
        return visitor(Data::Vec<int, 2>{});
    case Type::INTEGER3:
        return visitor(Data::Vec<int, 3>{});
    case Type::INTEGER4:
        return visitor(Data::Vec<int, 4>{});
    case Type::FLOAT1:
        return visitor(Data::Vec<float, 1>{});
    case Type::FLOAT2:
        return visitor(Data::Vec<float, 2>{});
    case Type::FLOAT3:
        return visitor(Data::Vec<float, 3>{});
    case Type::FLOAT4:
        return visitor(Data::Vec<float, 4>{});
    default:
        return false;
    }
}

} // namespace

bool isSingleValueType(int type)
{
    switch (type) {
    case Type::BOOLEAN:
    case Type::INTEGER1:
    case Type::INTEGER2:
    case Type::INTEGER3:
    case Type::INTEGER4:
    case Type::FLOAT1:
    case Type::FLOAT2:
    case Type::FLOAT3:
    case Type::FLOAT4:
    case Type::STRING:
        return true;
    default:
        return false;
    }
}

std::optional<int> resolveSingleType(int mask, const QLMData::Content::Node* node)
{
    if (isSingleValueType(mask))
        return mask;
    const auto* compNode = dynamic_cast<const QLMData::Content::CompNode*>(node);
    if (!compNode || compNode->compOutputs.empty())
        return std::nullopt;
    int output = static_cast<int>(compNode->compOutputs.itemAt(0)->comptype.value());
    if (output == Type::COLOR)
        output = Type::FLOAT4;
    else if (output == Type::GRAYSCALE)
        output = Type::FLOAT1;
    // A string output never stands for a value type here.
    else if (!isSingleValueType(output) || output == Type::STRING)
        return std::nullopt;
    if (!(mask & output))
        return std::nullopt;
    return output;
}

std::optional<int> descTypeFromValue(const boost::any& value)
{
    const std::type_info& held = value.type();
    if (held == typeid(Data::Vec<int, 1>))
        return Type::INTEGER1;
    if (held == typeid(Data::Vec<int, 2>))
        return Type::INTEGER2;
    if (held == typeid(Data::Vec<int, 3>))
        return Type::INTEGER3;
    if (held == typeid(Data::Vec<int, 4>))
        return Type::INTEGER4;
    if (held == typeid(Data::Vec<float, 1>))
        return Type::FLOAT1;
    if (held == typeid(Data::Vec<float, 2>))
        return Type::FLOAT2;
    if (held == typeid(Data::Vec<float, 3>))
        return Type::FLOAT3;
    if (held == typeid(Data::Vec<float, 4>))
        return Type::FLOAT4;
    if (held == typeid(bool))
        return Type::BOOLEAN;
    if (held == typeid(std::string))
        return Type::STRING;
    if (held == typeid(Data::Color<Data::Vec<float, 3>>))
        return Type::FLOAT3;
    if (held == typeid(Data::Color<Data::Vec<float, 4>>))
        return Type::FLOAT4;
    return std::nullopt;
}

bool convertValue(boost::any& out, int targetType, const boost::any& in, int sourceType)
{
    if (!isSingleValueType(sourceType)) {
        const std::optional<int> held = descTypeFromValue(in);
        // A value of no value type converts to nothing; with no target type it is a copy.
        if (!held && targetType != 0)
            return false;
        sourceType = held.value_or(0);
    }
    if (targetType == sourceType) {
        out = in;
        return true;
    }
    return visitVectorFlag(sourceType, [&](auto source) {
        using S = decltype(source);
        return visitVectorFlag(targetType, [&](auto target) { return convertVectorPair<decltype(target), S>(out, in); });
    });
}

} // namespace Zelk::QLMDataControl
