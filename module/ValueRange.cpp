#include "module/ValueRange.h"

#include "module/ValueConverter.h"
#include "module/ValueOrdering.h"

namespace Zelk::Module {

namespace {

void mark(RangeCheckReport* report, RangeCheckReport flags)
{
    if (report)
        *report = RangeCheckReport(*report | flags);
}

bool bothPresent(const ValueRange& range) { return !range.min.isEmpty() && !range.max.isEmpty(); }

ValueRange rangeOf(const Type& type, Value (*lo)(const Type&), Value (*hi)(const Type&))
{
    if (type.kind == KindNone)
        return ValueRange();
    return ValueRange(lo(type), hi(type));
}

} // namespace

ValueRange::ValueRange(Value min_, Value max_) : min(std::move(min_)), max(std::move(max_))
{
    if (max < min)
        std::swap(min, max);
}

Value ValueRange::clamp(Value value) const
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

ValueRange ValueRange::clamp(const ValueRange& other) const
{
    auto bound = [this](const Value& v) {
        const Value* x = &v;
        if (*x < min)
            x = &min;
        if (max < *x)
            x = &max;
        return *x;
    };
    return ValueRange(bound(other.min), bound(other.max));
}

bool ValueRange::contains(const Value& value) const { return value >= min && value <= max; }

ValueRange fullRange(const Type& type) { return rangeOf(type, &Value::makeLowest, &Value::makeHighest); }

ValueRange defaultRange(const Type& type)
{
    return rangeOf(type, &Value::makeDefaultSoftMin, &Value::makeDefaultSoftMax);
}

void RangeTypeConversion::operator()(ValueRange& range, bool soft) const
{
    if (type.kind == KindNone || range.min.getType() == type)
        return;
    const ValueConverterBaseTypes converter;
    ValueRange converted(converter.convert(range.min, type), converter.convert(range.max, type));
    mark(changeFlags, soft ? RangeCheck::softRangeTypeInvalid : RangeCheck::hardRangeTypeInvalid);
    range = std::move(converted);
}

bool RangedValue::normalize(RangeCheckReport* report)
{
    using namespace RangeCheck;
    if (!bothPresent(hardRange)) {
        mark(report, hardRangeMissing | hardRangeTypeInvalid);
        hardRange = fullRange(value.getType());
        if (!bothPresent(hardRange))
            hardRange = fullRange(softRange.min.getType());
        if (!bothPresent(hardRange))
            return false;
        mark(report, hardRangeChanged);
    }
    const Type type = value.getType();
    RangeTypeConversion convert(type, report);
    convert(hardRange, false);

    Value candidate = hardRange.clamp(value);
    if (candidate != value)
        mark(report, valueOutOfHardRange | valueChanged);
    if (bothPresent(softRange) && !value.isEmpty() && softRange.min.getType() == type &&
        !(value >= softRange.min && value <= softRange.max))
        mark(report, valueOutOfSoftRange);
    value = std::move(candidate);

    if (!bothPresent(softRange)) {
        softRange = defaultRange(hardRange.min.getType());
        mark(report, softRangeMissing | softRangeChanged);
    }
    if (bothPresent(softRange)) {
        convert(softRange, true);
        ValueRange clamped = hardRange.clamp(softRange);
        if (clamped.min != softRange.min || clamped.max != softRange.max) {
            softRange = std::move(clamped);
            mark(report, softRangeOutOfHardRange | softRangeChanged);
        }
        const bool bothEmpty = softRange.min.isEmpty() && softRange.max.isEmpty();
        const bool degenerate = bothPresent(softRange) && softRange.min == softRange.max;
        if ((bothEmpty || degenerate) && softRange != hardRange) {
            softRange = hardRange;
            mark(report, softRangeChanged);
        }
    }
    if (bothPresent(softRange) && !value.isEmpty()) {
        const ValueRange before = softRange;
        softRange = hardRange.clamp(ValueRange(minValue(value, softRange.min), maxValue(value, softRange.max)));
        if (softRange.min != before.min || softRange.max != before.max)
            mark(report, valueOutOfSoftRange | softRangeChanged);
    }
    return true;
}

RangedValue RangedValue::normalized(RangeCheckReport* report) const
{
    RangedValue copy(*this);
    copy.normalize(report);
    return copy;
}

} // namespace Zelk::Module
