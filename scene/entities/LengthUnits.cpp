/*
 * Converts lengths between metric and imperial units through one table of factors. rowOf is the
 * single gate to that table for a unit code, and a code without a row falls back to leaving the
 * value alone or to an empty symbol. normalizeLength uses getUnitSystem to pick a chain of
 * promotions and never crosses from one system to the other.
 */
#include "scene/entities/LengthUnits.h"

#include <cmath>

namespace Zelk::SceneGraph {

namespace {

struct UnitRow {
    const char* symbol;
    double millimetersPerUnit;
    double metersPerUnit;
};

// Indexed by the codes 1 to 8.
constexpr UnitRow unitRows[] = {
    {"km", 1000000.0, 1000.0}, {"m", 1000.0, 1.0},          {"cm", 10.0, 0.01},       {"mm", 1.0, 0.001},
    {"mi", 1609344.0, 1609.344}, {"yd", 914.4, 0.9144}, {"ft", 304.8, 0.3048}, {"in", 25.4, 0.0254},
};

// Codes start at 1 and rows at 0, so Inch (8) reads unitRows[7]. The table order must follow the
// enumeration.
const UnitRow* rowOf(LengthUnit unit)
{
    return unit >= Kilometer && unit <= Inch ? &unitRows[unit - 1] : nullptr;
}

} // namespace

LengthUnit getLengthUnitFromMetersPerUnit(double metersPerUnit)
{
    // The tolerance is absolute and far smaller than the gap between any two rows, so at most one
    // row matches. 0.3048006 is 0.0000006 away from a foot and gives Foot; 0 and NaN give
    // Undefined.
    for (int code = Kilometer; code <= Inch; ++code)
        if (std::fabs(metersPerUnit - unitRows[code - 1].metersPerUnit) < 1e-6)
            return LengthUnit(code);
    return Undefined;
}

double toMillimeters(double value, LengthUnit unit)
{
    const UnitRow* row = rowOf(unit);
    return row ? value * row->millimetersPerUnit : value;
}

double convertLength(double value, LengthUnit from, LengthUnit to)
{
    if (from == to)
        return value;
    const double millimeters = toMillimeters(value, from);
    const UnitRow* target = rowOf(to);
    // 12 inches become 304.8 mm and then 1 foot. For an undefined target the original value is
    // returned, not the millimetres: 5 cm stays 5, not 50.
    return target ? millimeters / target->millimetersPerUnit : value;
}

bool isNearlyEqual(double a, double b, double epsilon)
{
    return std::fabs(a - b) < epsilon;
}

UnitSystem getUnitSystem(LengthUnit unit)
{
    // The range tests rely on the metric codes 1 to 4 and the imperial codes 5 to 8 being
    // contiguous.
    if (unit >= Kilometer && unit <= Millimeter)
        return UnitSystem::Metric;
    if (unit >= Mile && unit <= Inch)
        return UnitSystem::Imperial;
    return UnitSystem::Undefined;
}

const char* getLengthUnitSymbol(LengthUnit unit)
{
    const UnitRow* row = rowOf(unit);
    return row ? row->symbol : "";
}

void promoteLengthUnit(double& value, LengthUnit& unit, LengthUnit from, LengthUnit to, double factor)
{
    // Negative values and NaN fail this test and keep their unit.
    if (unit == from && value >= factor) {
        unit = to;
        value /= factor;
    }
}

void normalizeLength(double& value, LengthUnit& unit)
{
    switch (getUnitSystem(unit)) {
    case UnitSystem::Metric:
        // Smallest unit first, so one pass can climb several steps: 2,500,000 mm becomes 250,000
        // cm, 2,500 m and then 2.5 km. Nothing moves down, so 0.5 m stays 0.5 m.
        promoteLengthUnit(value, unit, Millimeter, Centimeter, 10.0);
        promoteLengthUnit(value, unit, Centimeter, Meter, 100.0);
        promoteLengthUnit(value, unit, Meter, Kilometer, 1000.0);
        break;
    case UnitSystem::Imperial:
        promoteLengthUnit(value, unit, Inch, Foot, 12.0);
        promoteLengthUnit(value, unit, Foot, Yard, 3.0);
        promoteLengthUnit(value, unit, Yard, Mile, 1760.0);
        break;
    case UnitSystem::Undefined:
        break;
    }
}

} // namespace Zelk::SceneGraph
