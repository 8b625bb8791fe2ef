#pragma once
// Length units of the scene graph and their conversions through millimetres.

namespace Zelk::SceneGraph {

// Length units of the scene graph; lengths convert through millimetres. Codes above 8 act
// as Undefined everywhere.
enum LengthUnit : int {
    Undefined = 0,
    Kilometer = 1,
    Meter = 2,
    Centimeter = 3,
    Millimeter = 4,
    Mile = 5,
    Yard = 6,
    Foot = 7,
    Inch = 8,
};

enum class UnitSystem : int { Undefined = 0, Metric = 1, Imperial = 2 };

// The first unit (km, m, cm, mm, mi, yd, ft, in) within 1e-6 of the metres per unit, else
// Undefined.
LengthUnit getLengthUnitFromMetersPerUnit(double metersPerUnit);
// An undefined unit keeps the value.
double toMillimeters(double value, LengthUnit unit);
// Equal units keep the value; an undefined source counts as millimetres; an undefined
// target keeps the input value.
double convertLength(double value, LengthUnit from, LengthUnit to);
bool isNearlyEqual(double a, double b, double epsilon);
UnitSystem getUnitSystem(LengthUnit unit);
const char* getLengthUnitSymbol(LengthUnit unit);
void promoteLengthUnit(double& value, LengthUnit& unit, LengthUnit from, LengthUnit to, double factor);
// Moves the length up its system's units while it is at least one of the next unit.
void normalizeLength(double& value, LengthUnit& unit);

} // namespace Zelk::SceneGraph
