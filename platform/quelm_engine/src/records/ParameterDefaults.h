#pragma once
// The built-in descriptions' parameter defaults, as the engine reads a record's mode 0.

#include <array>
#include <span>
#include <string_view>

namespace Vornik::QuelmCpu {

using Value4 = std::array<float, 4>;

// The description's default of one parameter of a filter, as the engine reads a record's
// mode 0: floats in order, integers and enumerations as their value, booleans as 0 or 1,
// unused lanes 0. Colour parameters keep their four colour floats; gray kinds take
// (r + g + b) / 3 of them (see NodeRendering.h).
struct ParameterDefault {
    std::string_view filter;     // the filter's identifier, such as "blend"
    std::string_view parameter;  // the parameter's identifier, such as "opacitymult"
    Value4 value;
};

// Every default the engine keeps; a test checks each one against the node descriptions.
std::span<const ParameterDefault> parameterDefaults();

// The default of (filter, parameter); null when the table has no such entry.
const Value4* findParameterDefault(std::string_view filter, std::string_view parameter);
// The same, zeros for a pair the table lacks (every pair a parser asks for is in the table;
// the test of the table lists the pairs the parsers use).
Value4 parameterDefault(std::string_view filter, std::string_view parameter);

} // namespace Vornik::QuelmCpu
