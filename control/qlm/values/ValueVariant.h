#pragma once

// The closed value type of parameter values: compared, counted, printed and parsed in one
// place. Alternative indexes are fixed: code tests them directly.

#include "data/attribute/Vec.h"
#include "package/content/values/ColorValue.h"

#include <QString>

#include <boost/any.hpp>

#include <string>
#include <variant>

namespace Zelk::QLMDataControl {

using ValueVariant = std::variant<std::monostate, bool, unsigned int, Data::Vec<int, 1>, Data::Vec<int, 2>,
                                  Data::Vec<int, 3>, Data::Vec<int, 4>, Data::Vec<float, 1>, Data::Vec<float, 2>,
                                  Data::Vec<float, 3>, Data::Vec<float, 4>, Data::Color<Data::Vec<float, 3>>,
                                  Data::Color<Data::Vec<float, 4>>, std::string>;

// "1"/"0", decimal integers, floats with six significant digits, components joined by
// ","; a colour with a colour-space code adds "|code,name".
QString variantToString(const ValueVariant& value);
// The alternative itself in the any; the empty variant gives an empty any.
boost::any variantToAny(const ValueVariant& value);
// By the exact held type; int, float and std::vector<int|float> of 1 to 4 become Vecs.
// Anything else is the empty variant. Variants compare with std::variant's ==: same
// alternative, then its value (floats as floats, colours with their spot colour).
ValueVariant anyToVariant(const boost::any& value);
// Parses text as a value of the QLM type (components separated by ","); the empty
// variant when it does not parse.
ValueVariant stringToVariant(const QString& text, int type);

int getComponentCount(const ValueVariant& value);
// A colour with a non-zero code and a non-empty name.
bool hasColorSpace(const ValueVariant& value);
// An RGB colour as it is, the first three components of an RGBA colour, else black.
Data::Color<Data::Vec<float, 3>> variantToColor(const ValueVariant& value);

inline int getTypeIndex(const ValueVariant& value) { return static_cast<int>(value.index()); }
inline bool isEmpty(const ValueVariant& value) { return value.index() == 0; }
inline bool hasValue(const ValueVariant& value) { return value.index() != 0; }
inline bool isBool(const ValueVariant* value) { return value && value->index() == 1; }
inline bool isInt(const ValueVariant* value) { return value && value->index() >= 3 && value->index() <= 6; }
inline bool isFloat(const ValueVariant* value) { return value && value->index() >= 7 && value->index() <= 10; }
inline bool isNumeric(const ValueVariant* value) { return value && value->index() >= 3 && value->index() <= 10; }
inline bool isColor3(const ValueVariant* value) { return value && value->index() == 11; }
inline bool isColor4(const ValueVariant* value) { return value && value->index() == 12; }
inline bool isColor(const ValueVariant* value) { return isColor3(value) || isColor4(value); }
inline bool isString(const ValueVariant* value) { return value && value->index() == 13; }

} // namespace Zelk::QLMDataControl
