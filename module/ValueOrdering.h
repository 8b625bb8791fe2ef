#pragma once
// Component-wise maximum and minimum of module values, and the limits of the numeric kinds.

#include "module/Value.h"

namespace Zelk::Module {

// Component-wise maximum and minimum of two values of the kind of a (numeric kinds and
// colours); on a tie or an unordered float comparison a's component stays. The result is
// a bare value (modifier 0, no meta); empty for other kinds or when b is not of a's class.
Value maxValue(const Value& a, const Value& b);
Value minValue(const Value& a, const Value& b);
inline Value componentMax(const Value& a, const Value& b) { return maxValue(a, b); }
inline Value componentMin(const Value& a, const Value& b) { return minValue(a, b); }

// Limits of the numeric kinds as bare values; empty for other kinds.
inline Value lowestValue(const Type& type) { return Value::makeLowest(type); }
inline Value highestValue(const Type& type) { return Value::makeHighest(type); }
inline Value zeroValue(const Type& type) { return Value::makeDefaultSoftMin(type); }
inline Value defaultMaximumValue(const Type& type) { return Value::makeDefaultSoftMax(type); }

} // namespace Zelk::Module
