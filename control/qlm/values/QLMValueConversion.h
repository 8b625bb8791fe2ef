#pragma once

// The QLM value library the node and graph controllers share: which held class a value
// type flag stands for, which flag a held value has, and conversion between the eight
// numeric vector types. No exception leaves it: a held value whose class is not the one its
// flag names fails the conversion.

#include <boost/any.hpp>

#include <optional>

namespace Zelk::QLMData::Content {
struct Node;
}

namespace Zelk::QLMDataControl {

// True exactly for BOOLEAN, INTEGER1..4, FLOAT1..4 and STRING.
bool isSingleValueType(int type);
// A single type as it is; otherwise the node's first output decides: COLOR gives FLOAT4 and
// GRAYSCALE FLOAT1 when the mask has them, a single type other than STRING itself when the
// mask has it; else none.
std::optional<int> resolveSingleType(int mask, const QLMData::Content::Node* node);
// The flag of the held class (a colour counts as its vector); none for an empty value or any
// other class, unsigned int included.
std::optional<int> descTypeFromValue(const boost::any& value);
// Stores in out the value of in converted to the class of targetType; sourceType says
// what in holds (0 or a mask: probed from the held class). Equal types copy as held (a colour stays a colour).
// Vectors convert component by component: missing components are 0, extra ones dropped,
// int to float is the nearest float, float to int truncates toward zero (beyond the int
// range it takes the nearest limit, NaN gives 0). Any other pair, and a held class that is
// not the source flag's, is false and leaves out as it was.
bool convertValue(boost::any& out, int targetType, const boost::any& in, int sourceType);

} // namespace Zelk::QLMDataControl
