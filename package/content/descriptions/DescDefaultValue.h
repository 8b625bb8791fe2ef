#pragma once

// Typed readings of the default value that a parameter description stores in a
// boost::any. The caller chooses T from the parameter's type code.

#include "package/content/descriptions/DescParameter.h"

namespace Zelk::QLMData {

// The stored default when it holds exactly T; T's zero value when it is empty. Throws
// boost::bad_any_cast otherwise. T: unsigned int, bool, std::string, Vec<int|float, 1..4>.
template <class T>
T strictValueFromAny(const Desc::DescParameter& parameter);

// The strict reading, with the few neighbouring types that descriptions and colours use:
// bool also reads a Vec<int, 1> (non-zero) and never throws (false for other types);
// Vec<int, 1> also reads an unsigned int; Vec<float, 3|4> also read the value of a colour
// of the same size. T: bool, std::string, Vec<int|float, 1..4>.
template <class T>
T valueFromAny(const Desc::DescParameter& parameter);

} // namespace Zelk::QLMData
