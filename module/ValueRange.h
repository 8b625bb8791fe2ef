#pragma once
// A minimum and a maximum of module values, either possibly empty, and clamping into them.

#include "module/Value.h"

#include <cstdint>

namespace Zelk::Module {

// A minimum and a maximum, either possibly empty; ordered on construction.
class ValueRange {
public:
    ValueRange() = default;
    ValueRange(Value min_, Value max_);

    // The value brought into the range; values of another type or empty bounds clamp nothing.
    Value clamp(Value value) const;
    // The other range with both ends brought into this one.
    ValueRange clamp(const ValueRange& other) const;
    bool contains(const Value& value) const;

    bool operator==(const ValueRange& other) const { return min == other.min && max == other.max; }
    bool operator!=(const ValueRange& other) const { return !(*this == other); }

    Value min;
    Value max;
};

// The lowest to highest values of the type's kind; empty bounds for other kinds.
ValueRange fullRange(const Type& type);
// 0 to 10 for the int and uint kinds, 0 to 1 for the float and double kinds.
ValueRange defaultRange(const Type& type);

// The repairs a normalisation of a ranged value reports, as one-bit flags.
using RangeCheckReport = std::uint16_t;
namespace RangeCheck {
enum : RangeCheckReport {
    hardRangeMissing = 0x0001,
    hardRangeChanged = 0x0002,
    hardRangeTypeInvalid = 0x0004,
    valueUndefined = 0x0008,
    valueOutOfHardRange = 0x0010,
    valueChanged = 0x0020,
    softRangeMissing = 0x0040,
    softRangeChanged = 0x0080,
    softRangeTypeInvalid = 0x0100,
    softRangeOutOfHardRange = 0x0200,
    valueOutOfSoftRange = 0x0400,
};
} // namespace RangeCheck

// Converts a range to a type; marks hardRangeTypeInvalid or softRangeTypeInvalid in the
// caller's report when it converts. Only the minimum's type is compared with the target.
class RangeTypeConversion {
public:
    RangeTypeConversion(Type type_, RangeCheckReport* changeFlags_) : type(std::move(type_)), changeFlags(changeFlags_) {}
    void operator()(ValueRange& range, bool soft) const;

private:
    Type type;
    RangeCheckReport* changeFlags;
};

// A value with the hard range it must not leave and the soft range offered for editing.
class RangedValue {
public:
    RangedValue() = default;
    RangedValue(ValueRange hardRange_, Value value_, ValueRange softRange_)
        : hardRange(std::move(hardRange_)), value(std::move(value_)), softRange(std::move(softRange_)) {}

    // Makes the three parts consistent; false only when no hard range can be had.
    bool normalize(RangeCheckReport* report);
    RangedValue normalized(RangeCheckReport* report) const;

    ValueRange hardRange;
    Value value;
    ValueRange softRange;
};

} // namespace Zelk::Module
