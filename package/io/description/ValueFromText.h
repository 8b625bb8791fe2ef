#pragma once
// Typed values parsed from their text in descriptions.

#include "data/attribute/Vec.h"
#include "package/content/values/ColorValue.h"

#include <QString>

#include <boost/any.hpp>

#include <cstdint>
#include <string>

namespace Zelk::QLMDataControl {

// Parses a typed value from its text: Vec<int,N> for the integer types, Vec<float,N> for
// the float and image types, bool ("true", "false", "1" or "0"), or std::string; numbers are
// read whole in the C locale, never NaN or infinity; for colour, float3 and float4 a
// "|book<separator>id" part after the components gives a Color instead. False when the
// text does not parse or has the wrong number of components.
bool valueFromString(const QString& text, unsigned typeFlags, QChar separator, boost::any& value);

} // namespace Zelk::QLMDataControl
