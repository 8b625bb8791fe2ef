#pragma once
// The cook-time value of a function-graph node and its type code.

#include "cooker/structures/ParamValue.h"

#include <cstdint>

namespace Zelk::Cooker::Detail {

// The cook-time value of a function-graph node. It is the parameter value variant, so a
// folded result becomes a parameter value without conversion: alternative 0 holds Boolean
// (0 or 1) and Integer values as their 32-bit pattern; read it through cookInt.
using CookValue = ParamValue;

// The Desc::Type code of the held alternative: 16 for alternative 0, 32/64/128 for the
// integer vectors, 256 to 2048 for the floats, 0x4000 for a string, 2 for a resource and
// 1 for a function graph.
std::uint32_t cookValueType(const CookValue& value);

// Alternative 0 read as a signed integer; boost::bad_get when another alternative is held.
int cookInt(const CookValue& value);

} // namespace Zelk::Cooker::Detail
