#pragma once

// Rows from which the filter descriptions are built: each description is one constant table
// that reads like its documentation, turned into records by buildFilter.

#include "package/content/descriptions/DescFilter.h"

#include <array>
#include <limits>
#include <memory>
#include <span>

namespace Zelk::QLMData::Desc::Table {

enum class DefaultKind : unsigned char { None, Bool, UInt, Int, Float };

// A parameter default: nothing, a bool, an unsigned int, or a Vec<int|float, count>.
struct Default
{
    DefaultKind kind = DefaultKind::None;
    int count = 0;
    bool boolean = false;
    unsigned int uint = 0;
    int ints[4]{};
    float floats[4]{};
};

constexpr Default none{};
constexpr Default boolean(bool value)
{
    Default result;
    result.kind = DefaultKind::Bool;
    result.boolean = value;
    return result;
}
constexpr Default uint(unsigned int value)
{
    Default result;
    result.kind = DefaultKind::UInt;
    result.uint = value;
    return result;
}
constexpr Default ints(int a)
{
    Default result;
    result.kind = DefaultKind::Int;
    result.count = 1;
    result.ints[0] = a;
    return result;
}
constexpr Default ints(int a, int b)
{
    Default result = ints(a);
    result.count = 2;
    result.ints[1] = b;
    return result;
}
constexpr Default floats(float a)
{
    Default result;
    result.kind = DefaultKind::Float;
    result.count = 1;
    result.floats[0] = a;
    return result;
}
constexpr Default floats(float a, float b)
{
    Default result = floats(a);
    result.count = 2;
    result.floats[1] = b;
    return result;
}
constexpr Default floats(float a, float b, float c, float d)
{
    Default result = floats(a, b);
    result.count = 4;
    result.floats[2] = c;
    result.floats[3] = d;
    return result;
}

// An editor property; a translated value goes through the "QObject" context when built.
struct Property
{
    const char* key;
    const char* value;
    bool translated = false;
};
constexpr bool Tr = true;

// One choice of an enumeration; values are numbered from 0 in order.
struct Choice
{
    const char* identifier;
    const char* label;
    const char* description;
    unsigned int flags = 0;
};

constexpr bool In = true;   // an input connector
constexpr bool Val = false; // a value parameter

struct Param
{
    const char* identifier;
    const char* label;
    unsigned int type;
    bool input;
    unsigned int flags;
    Default defaultValue;
    std::span<const Property> properties;
    std::span<const Choice> choices;
    const char* help;
    int firstFreeCode = std::numeric_limits<int>::max(); // DescParameter::firstFreeCode
};

// A parameter set made of up to five runs of rows. With a word, "%1" in labels and help
// texts is replaced by it.
struct Set
{
    int kind;
    const char* name;
    const char* label;
    const char* description;
    int flags;
    const char* group;
    std::array<std::span<const Param>, 5> parts;
    const char* word = nullptr;
};

struct FilterRow
{
    const char* identifier;
    FiltersEnum id;
    unsigned int outputTypes;
    unsigned int flags;
    const char* label;
    const char* shortLabel;
    const char* description;
    std::span<const Set> sets; // after the base set, in order
};

std::shared_ptr<ParametersSet> buildSet(const Set& row);
std::shared_ptr<Filter> buildFilter(const FilterRow& row);

} // namespace Zelk::QLMData::Desc::Table

namespace Zelk::QLMData::Desc {

// The value that asks appendValue to number the entry itself.
constexpr int AutomaticValue = 0x7FFFFFFF;

// A copy of list followed by one entry; an automatic value is 0 for the first entry and the
// previous entry's value plus 1 otherwise.
ValueList appendValue(const ValueList& list, std::string label, std::string description, std::string identifier,
                      unsigned int flags = 0, int value = AutomaticValue);

} // namespace Zelk::QLMData::Desc
