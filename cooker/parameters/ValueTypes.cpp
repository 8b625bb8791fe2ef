/*
 * Turns constants into the immediate bytes that instructions carry and reads typed defaults out of
 * parameter descriptions. Numbers of every shape go through one path: a scalar is wrapped as a
 * one-component vector, each component becomes a 32-bit pattern, and that pattern is stored byte
 * by byte. Booleans have their own 16-bit form. The default readers are thin wrappers around the
 * description's stored value, apart from drop-down lists and the output size, which are answered
 * without reading it.
 */
#include "cooker/parameters/ValueTypes.h"

#include "package/content/descriptions/DescDefaultValue.h"
#include "package/content/descriptions/DescParameter.h"

#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

// Shifting the bytes out, low byte first, gives the same layout whatever the byte order of the
// host. Index counts 32-bit components and must stay below 4, since the value array has 16 bytes.
void putWord32(ImmediateValue& immediate, int index, std::uint32_t word)
{
    for (int byte = 0; byte < 4; ++byte)
        immediate.value[index * 4 + byte] = static_cast<unsigned char>(word >> (8 * byte));
}

std::uint32_t bitsOf(int value)
{
    return static_cast<std::uint32_t>(value);
}

std::uint32_t bitsOf(float value)
{
    std::uint32_t bits;
    // Copying the bytes keeps the exact bit pattern, where a cast would convert the number: 1.0f
    // gives 0x3F800000, not 1.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

template <class T, int N>
ImmediateValue immediateOfVec(const Data::Vec<T, N>& value)
{
    ImmediateValue immediate;
    // For the int vector (1, -1) this stores 01 00 00 00 FF FF FF FF, with a word count of 4;
    // components beyond N stay zero.
    for (int i = 0; i < N; ++i)
        putWord32(immediate, i, bitsOf(value[i]));
    immediate.wordCount = 2 * N;
    immediate.alignment = 2;
    return immediate;
}

} // namespace

template <>
ImmediateValue immediateOf<bool>(const bool& value)
{
    ImmediateValue immediate;
    immediate.value[0] = immediate.value[1] = value ? 0xFF : 0x00;
    immediate.wordCount = 1;
    immediate.alignment = 1;
    return immediate;
}

template <>
ImmediateValue immediateOf<int>(const int& value)
{
    return immediateOfVec(Data::Vec<int, 1>{{value}});
}

template <>
ImmediateValue immediateOf<float>(const float& value)
{
    return immediateOfVec(Data::Vec<float, 1>{{value}});
}

// Each line below defines one specialisation that the header declares; a vector type declared
// there without its line here would fail at link time when used.
#define COOKER_IMMEDIATE_OF_VEC(T, N)                                                                                  \
    template <>                                                                                                        \
    ImmediateValue immediateOf<Data::Vec<T, N>>(const Data::Vec<T, N>& value)                                          \
    {                                                                                                                  \
        return immediateOfVec(value);                                                                                  \
    }
COOKER_IMMEDIATE_OF_VEC(int, 2)
COOKER_IMMEDIATE_OF_VEC(int, 3)
COOKER_IMMEDIATE_OF_VEC(int, 4)
COOKER_IMMEDIATE_OF_VEC(float, 2)
COOKER_IMMEDIATE_OF_VEC(float, 3)
COOKER_IMMEDIATE_OF_VEC(float, 4)
#undef COOKER_IMMEDIATE_OF_VEC

template <>
bool getDescDefault<bool>(const QLMData::Desc::DescParameter& parameter)
{
    return QLMData::Desc::DescParameter::getDefaultValue<bool>(false, parameter);
}

template <>
int getDescDefault<int>(const QLMData::Desc::DescParameter& parameter)
{
    // A drop-down takes its default from the list, and returns the entry's value, not its
    // position: with entries 3 and 7, the second flagged as default, the result is 7.
    if (parameter.flags & QLMData::Desc::DescParameter::DropDownList) {
        for (const QLMData::Desc::ValueListEntry& entry : parameter.valueList)
            if (entry.flags == QLMData::Desc::ValueListEntry::DefaultChoice)
                return entry.value;
        return 0;
    }
    return QLMData::valueFromAny<Data::Vec<int, 1>>(parameter)[0];
}

template <>
float getDescDefault<float>(const QLMData::Desc::DescParameter& parameter)
{
    return QLMData::strictValueFromAny<Data::Vec<float, 1>>(parameter)[0];
}

template <>
Data::Vec<int, 2> getDescDefault<Data::Vec<int, 2>>(const QLMData::Desc::DescParameter& parameter)
{
    // Answered before the stored default is touched, so whatever type it has cannot raise a cast
    // error here.
    if (parameter.identifier == "outputsize")
        return {};
    return QLMData::strictValueFromAny<Data::Vec<int, 2>>(parameter);
}

template <>
Data::Vec<int, 3> getDescDefault<Data::Vec<int, 3>>(const QLMData::Desc::DescParameter& parameter)
{
    return QLMData::valueFromAny<Data::Vec<int, 3>>(parameter);
}

template <>
Data::Vec<int, 4> getDescDefault<Data::Vec<int, 4>>(const QLMData::Desc::DescParameter& parameter)
{
    return QLMData::valueFromAny<Data::Vec<int, 4>>(parameter);
}

template <>
Data::Vec<float, 2> getDescDefault<Data::Vec<float, 2>>(const QLMData::Desc::DescParameter& parameter)
{
    return QLMData::valueFromAny<Data::Vec<float, 2>>(parameter);
}

template <>
Data::Vec<float, 3> getDescDefault<Data::Vec<float, 3>>(const QLMData::Desc::DescParameter& parameter)
{
    return QLMData::valueFromAny<Data::Vec<float, 3>>(parameter);
}

template <>
Data::Vec<float, 4> getDescDefault<Data::Vec<float, 4>>(const QLMData::Desc::DescParameter& parameter)
{
    return QLMData::valueFromAny<Data::Vec<float, 4>>(parameter);
}

template <>
std::string getDescDefault<std::string>(const QLMData::Desc::DescParameter& parameter)
{
    return QLMData::valueFromAny<std::string>(parameter);
}

} // namespace Zelk::Cooker::Detail
