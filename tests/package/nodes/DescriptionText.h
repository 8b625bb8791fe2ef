/*
 * Turns default values, property maps, choice lists and function inputs into short strings that
 * tests can compare whole or match by prefix. defaultText tries the possible held types in turn
 * and passes vectors to writeVec, which touches the shared stream only when the type matches.
 */
#pragma once

// Descriptions written as short texts, so that tests compare them against tables.

#include "data/attribute/Vec.h"
#include "package/content/descriptions/DescFunction.h"
#include "package/content/descriptions/DescParameter.h"

#include <boost/any.hpp>

#include <QString>

#include <sstream>
#include <string>

namespace NodesTest {

// The pointer form of any_cast gives null unless the held type is exactly Vec<T, N>, with no
// conversion. A failed try therefore leaves out unchanged for the next one. A Vec<int, 2> of 8 and
// 8 with prefix "i" gives "i2:8,8".
template <class T, int N>
bool writeVec(const boost::any& value, const char* prefix, std::ostringstream& out)
{
    const auto* vec = boost::any_cast<Zelk::Data::Vec<T, N>>(&value);
    if (!vec)
        return false;
    out << prefix << N << ':';
    for (int i = 0; i < N; ++i)
        out << (i ? "," : "") << (*vec)[i];
    return true;
}

// "" (none), "bool:true", "uint:0", "i2:8,8", "f4:0,1,0,1"; "?" for any other kind.
inline std::string defaultText(const boost::any& value)
{
    if (value.empty())
        return "";
    std::ostringstream out;
    if (const auto* flag = boost::any_cast<bool>(&value))
        return *flag ? "bool:true" : "bool:false";
    if (const auto* number = boost::any_cast<unsigned int>(&value))
        return "uint:" + std::to_string(*number);
    // The chain stops at the first match, so out holds one vector at most.
    if (writeVec<int, 1>(value, "i", out) || writeVec<int, 2>(value, "i", out) || writeVec<int, 3>(value, "i", out) ||
        writeVec<int, 4>(value, "i", out) || writeVec<float, 1>(value, "f", out) ||
        writeVec<float, 2>(value, "f", out) || writeVec<float, 3>(value, "f", out) ||
        writeVec<float, 4>(value, "f", out))
        return out.str();
    return "?";
}

// "key=value;..." in key order.
inline std::string propertiesText(const std::map<std::string, QString>& properties)
{
    std::string text;
    for (const auto& [key, value] : properties)
        text += (text.empty() ? "" : ";") + key + "=" + value.toStdString();
    return text;
}

// "identifier=value[*]..." with * on the default choice (flags 0xC00).
inline std::string choicesText(const Zelk::QLMData::Desc::ValueList& list)
{
    std::string text;
    // The flags are compared as a whole, so an entry with further bits set gets no star. Choices
    // a=0 with 0xC00 and b=1 without give "a=0* b=1".
    for (const auto& entry : list)
        text += (text.empty() ? "" : " ") + entry.identifier + "=" + std::to_string(entry.value) +
                (entry.flags == 0xC00 ? "*" : "");
    return text;
}

// "identifier:type:label" per input, joined by ";", types in hexadecimal.
inline std::string inputsText(const Zelk::QLMData::Desc::InputInfos& inputs)
{
    std::ostringstream out;
    // tellp() is 0 until something is written, which keeps the separator off the first input. A
    // type of 16 appears as "10", without a 0x prefix.
    for (const auto& input : inputs)
        out << (out.tellp() > 0 ? ";" : "") << input.identifier << ":" << std::hex << input.type << std::dec << ":"
            << input.label;
    return out.str();
}

} // namespace NodesTest
