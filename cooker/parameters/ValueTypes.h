#pragma once
// Type codes of the cooker's value types, their immediate operands and description defaults.

#include "data/attribute/Vec.h"

#include <cstdint>
#include <string>

namespace Zelk::QLMData::Desc {
struct DescParameter;
}

namespace Zelk::Cooker::Detail {

// The type code under which a value type travels through descriptions, structures and
// bytecode: bool 4, int 16, Vec<int,2..4> 32/64/128, float 256, Vec<float,2..4>
// 512/1024/2048, std::string 0x4000.
template <class T>
constexpr std::uint32_t typeCodeOf();

template <> constexpr std::uint32_t typeCodeOf<bool>() { return 0x4; }
template <> constexpr std::uint32_t typeCodeOf<int>() { return 0x10; }
template <> constexpr std::uint32_t typeCodeOf<Data::Vec<int, 2>>() { return 0x20; }
template <> constexpr std::uint32_t typeCodeOf<Data::Vec<int, 3>>() { return 0x40; }
template <> constexpr std::uint32_t typeCodeOf<Data::Vec<int, 4>>() { return 0x80; }
template <> constexpr std::uint32_t typeCodeOf<float>() { return 0x100; }
template <> constexpr std::uint32_t typeCodeOf<Data::Vec<float, 2>>() { return 0x200; }
template <> constexpr std::uint32_t typeCodeOf<Data::Vec<float, 3>>() { return 0x400; }
template <> constexpr std::uint32_t typeCodeOf<Data::Vec<float, 4>>() { return 0x800; }
template <> constexpr std::uint32_t typeCodeOf<std::string>() { return 0x4000; }

// The immediate operand of one instruction: the value's bytes (32-bit little-endian
// components; a bool is one 16-bit word), the number of 16-bit words it uses and its
// alignment in words.
struct ImmediateValue
{
    unsigned char value[16] = {};
    std::uint32_t wordCount = 0;
    std::uint32_t alignment = 0;
};

// The immediate of a constant: bool (1 word, alignment 1: 0xFFFF or 0), int, float and the
// vectors (2 words per component, alignment 2). Instances for every value type but strings.
template <class T>
ImmediateValue immediateOf(const T& value);

// The default a parameter description holds, read as T: the zero of T when it holds none;
// boost::bad_any_cast when it holds another type. The int reading of an enumeration takes
// the first item flagged 0xC00 exactly (0 when none); "outputsize" reads as (0, 0); Float3
// and Float4 also read colours. Instances for every value type.
template <class T>
T getDescDefault(const QLMData::Desc::DescParameter& parameter);

// The instances, defined with the value types.
template <>
ImmediateValue immediateOf<bool>(const bool& value);
template <>
ImmediateValue immediateOf<int>(const int& value);
template <>
ImmediateValue immediateOf<float>(const float& value);
template <>
ImmediateValue immediateOf<Data::Vec<int, 2>>(const Data::Vec<int, 2>& value);
template <>
ImmediateValue immediateOf<Data::Vec<int, 3>>(const Data::Vec<int, 3>& value);
template <>
ImmediateValue immediateOf<Data::Vec<int, 4>>(const Data::Vec<int, 4>& value);
template <>
ImmediateValue immediateOf<Data::Vec<float, 2>>(const Data::Vec<float, 2>& value);
template <>
ImmediateValue immediateOf<Data::Vec<float, 3>>(const Data::Vec<float, 3>& value);
template <>
ImmediateValue immediateOf<Data::Vec<float, 4>>(const Data::Vec<float, 4>& value);
template <>
bool getDescDefault<bool>(const QLMData::Desc::DescParameter& parameter);
template <>
int getDescDefault<int>(const QLMData::Desc::DescParameter& parameter);
template <>
float getDescDefault<float>(const QLMData::Desc::DescParameter& parameter);
template <>
Data::Vec<int, 2> getDescDefault<Data::Vec<int, 2>>(const QLMData::Desc::DescParameter& parameter);
template <>
Data::Vec<int, 3> getDescDefault<Data::Vec<int, 3>>(const QLMData::Desc::DescParameter& parameter);
template <>
Data::Vec<int, 4> getDescDefault<Data::Vec<int, 4>>(const QLMData::Desc::DescParameter& parameter);
template <>
Data::Vec<float, 2> getDescDefault<Data::Vec<float, 2>>(const QLMData::Desc::DescParameter& parameter);
template <>
Data::Vec<float, 3> getDescDefault<Data::Vec<float, 3>>(const QLMData::Desc::DescParameter& parameter);
template <>
Data::Vec<float, 4> getDescDefault<Data::Vec<float, 4>>(const QLMData::Desc::DescParameter& parameter);
template <>
std::string getDescDefault<std::string>(const QLMData::Desc::DescParameter& parameter);

} // namespace Zelk::Cooker::Detail
