/*
 * Holds the engine's table of parameter defaults against the filter descriptions it has to agree
 * with. For each table entry the first test looks up the filter and parameter by identifier, turns
 * the described default into four floats and compares lane by lane. The other tests cover the
 * lookup itself: unique keys, pointers into the table, unknown pairs, and the presence of a list
 * of required pairs.
 */
#include "platform/quelm_engine/src/records/ParameterDefaults.h"

#include "data/attribute/Vec.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/nodes/Filters.h"
#include "package/content/values/ColorValue.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescParameter.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace {

using Vornik::QuelmCpu::ParameterDefault;
using Vornik::QuelmCpu::Value4;
namespace Desc = Zelk::QLMData::Desc;
namespace Data = Zelk::Data;

// Succeeds only if the stored type is exactly Vec<T, N>: the pointer form of any_cast gives null
// on a mismatch instead of throwing, so calls can be chained. On failure out is untouched. Lanes
// from N on keep what the caller put there, so over a zeroed out a Vec<int, 2> of (3, 5) gives (3,
// 5, 0, 0).
template <class T, int N>
bool readVec(const boost::any& stored, Value4& out)
{
    const auto* value = boost::any_cast<Data::Vec<T, N>>(&stored);
    if (!value)
        return false;
    for (int i = 0; i < N; ++i)
        out[i] = static_cast<float>((*value)[i]);
    return true;
}

// Same contract as readVec, for a vector wrapped in Color. A three-channel colour leaves lane 3 at
// the caller's 0; it is not made opaque.
template <int N>
bool readColor(const boost::any& stored, Value4& out)
{
    const auto* color = boost::any_cast<Data::Color<Data::Vec<float, N>>>(&stored);
    if (!color)
        return false;
    for (int i = 0; i < N; ++i)
        out[i] = color->value[i];
    return true;
}

// The description's default as the cooker reads it when a record leaves it out: the value of
// the default choice of an enumeration (0 without one), else the stored value; nullopt for a
// stored type the table cannot hold.
std::optional<Value4> descriptionDefault(const Desc::DescParameter& parameter)
{
    Value4 out{};
    // Tested before defaultValue, which is therefore not read for an enumeration.
    if (parameter.flags & Desc::DescParameter::DropDownList) {
        // The flags are compared whole, not masked, and the first match wins. Without a match lane
        // 0 stays 0.
        for (const Desc::ValueListEntry& entry : parameter.valueList)
            if (entry.flags == Desc::ValueListEntry::DefaultChoice) {
                out[0] = static_cast<float>(entry.value);
                break;
            }
        return out;
    }
    const boost::any& stored = parameter.defaultValue;
    // A description without a stored default means four zeros, which is a valid expectation and
    // differs from the nullopt returned for an unsupported type.
    if (stored.empty())
        return out;
    // any_cast matches the exact type and does no numeric conversion, so each scalar type needs
    // its own branch. A bare int or float has none here and ends in nullopt.
    if (const bool* value = boost::any_cast<bool>(&stored)) {
        out[0] = *value ? 1.0f : 0.0f;
        return out;
    }
    if (const unsigned int* value = boost::any_cast<unsigned int>(&stored)) {
        out[0] = static_cast<float>(*value);
        return out;
    }
    // The any holds one type, so at most one of these can match and their order does not affect
    // the result.
    if (readVec<int, 1>(stored, out) || readVec<int, 2>(stored, out) || readVec<int, 3>(stored, out)
        || readVec<int, 4>(stored, out) || readVec<float, 1>(stored, out) || readVec<float, 2>(stored, out)
        || readVec<float, 3>(stored, out) || readVec<float, 4>(stored, out) || readColor<3>(stored, out)
        || readColor<4>(stored, out))
        return out;
    return std::nullopt;
}

// Searches the parameter sets in order and returns the first hit, or null. The result is a raw
// pointer without ownership, so callers keep the filter alive while they use it.
const Desc::DescParameter* findParameter(const Desc::Filter& filter, const std::string& identifier)
{
    for (const auto& set : filter.parametersSets())
        if (const Desc::DescParameter* parameter = set->find(identifier))
            return parameter;
    return nullptr;
}

TEST(ParameterDefaults, EveryEntryIsTheDescriptionsDefault)
{
    const auto& filters = Zelk::QLMDataControl::DataDescAccessor::instance()->getFilters();
    for (const ParameterDefault& entry : Vornik::QuelmCpu::parameterDefaults()) {
        const std::string filterId(entry.filter);
        const std::string parameterId(entry.parameter);
        SCOPED_TRACE(filterId + " / " + parameterId);
        // Held for the rest of the iteration, since parameter is reached through it.
        const auto filter = filters.getFilterByIdentifier(filterId);
        ASSERT_TRUE(filter) << "no such filter";
        const Desc::DescParameter* parameter = findParameter(*filter, parameterId);
        ASSERT_TRUE(parameter) << "no such parameter";
        const std::optional<Value4> expected = descriptionDefault(*parameter);
        ASSERT_TRUE(expected) << "the default has a type the table cannot hold";
        // All four lanes are compared, so unused ones must be 0 in the table as well.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(entry.value[i], (*expected)[i]) << "lane " << i;
    }
}

TEST(ParameterDefaults, EveryEntryIsFoundAndKeysAreUnique)
{
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const ParameterDefault& entry : Vornik::QuelmCpu::parameterDefaults()) {
        // The key is the pair: the same parameter name under two filters is no duplicate.
        EXPECT_TRUE(seen.insert({entry.filter, entry.parameter}).second) << entry.filter << " / " << entry.parameter;
        const Value4* found = Vornik::QuelmCpu::findParameterDefault(entry.filter, entry.parameter);
        ASSERT_NE(found, nullptr) << entry.filter << " / " << entry.parameter;
        // Comparing addresses proves that the lookup lands on this very entry; comparing values
        // would also accept another entry with an equal default.
        EXPECT_EQ(found, &entry.value);
    }
}

TEST(ParameterDefaults, UnknownPairsAreNotFound)
{
    EXPECT_EQ(Vornik::QuelmCpu::findParameterDefault("blend", "nosuchparameter"), nullptr);
    EXPECT_EQ(Vornik::QuelmCpu::findParameterDefault("nosuchfilter", "intensity"), nullptr);
    EXPECT_EQ(Vornik::QuelmCpu::findParameterDefault("", ""), nullptr);
    // parameterDefault turns a miss into zeros, so only findParameterDefault can tell an unknown
    // pair from a default that is really zero.
    EXPECT_EQ(Vornik::QuelmCpu::parameterDefault("warp", "nosuchparameter"), (Value4{0, 0, 0, 0}));
}

// The pairs the record parsers ask for at mode 0; each must be in the table.
TEST(ParameterDefaults, TableCoversTheParsedParameters)
{
    // Only presence is checked here; the values are compared with the descriptions in the first
    // test.
    const std::pair<const char*, const char*> used[] = {
        {"uniform", "outputcolor"},           {"grayscaleconversion", "channelsweights"},
        {"grayscaleconversion", "mattelevel"}, {"distance", "distance"},
        {"distance", "distancemode"},          {"distance", "combinedistance"},
        {"blend", "opacitymult"},              {"levels", "levelinmid"},
        {"hsl", "hue"},                        {"transformation", "matrix22"},
        {"blur", "intensity"},                 {"emboss", "highlightcolor"},
        {"text", "frontcolor"},                {"fxmaps", "opacity"},
    };
    for (const auto& [filter, parameter] : used)
        EXPECT_NE(Vornik::QuelmCpu::findParameterDefault(filter, parameter), nullptr) << filter << " / " << parameter;
}

} // namespace
