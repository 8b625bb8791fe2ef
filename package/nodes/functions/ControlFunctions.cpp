// Logic, comparisons, functions, control, graph instances and the Dot node.

#include "package/nodes/FilterBuilders.h"
#include "package/nodes/functions/FunctionRows.h"

namespace Zelk::QLMData::Desc::Table {

namespace ControlRows {

using namespace Type;

// Fixed to Boolean, unlike the shared inputsAB, whose inputs are typed by the template. Neither
// input has an unfed text, so both must be linked.
constexpr InputRow booleansAB[] = {{"a", BOOLEAN, "A"}, {"b", BOOLEAN, "B"}};
constexpr InputRow booleanA[] = {{"a", BOOLEAN, "A"}};

// No template here: inputs and output are plain Boolean, so an Integer or Float has to go through
// a comparison before it can feed these nodes.
constexpr FunctionRow logical[] = {
    {FUNCTION_AND, "and", "And", BOOLEAN, 0, 0, booleansAB, nullptr, 0,
     "The <b>And</b> function returns true if the two boolean entries values are true: a&b"},
    {FUNCTION_OR, "or", "Or", BOOLEAN, 0, 0, booleansAB, nullptr, 0,
     "The <b>Or</b> function returns true if one of the two boolean entries values are true: a|b"},
    {FUNCTION_NOT, "not", "Not", BOOLEAN, 0, 0, booleanA, nullptr, 0,
     "The <b>Not</b> function returns the negation boolean of entry: !x"},
};

// The template types the inputs but not the output, which stays Boolean. Both inputs share T1, so
// an Integer and a Float can't be compared directly: one needs a cast first. The mask holds the
// two scalar types, so vectors have to be compared component by component.
constexpr FunctionRow comparisons[] = {
    {FUNCTION_EQ, "eq", "Equal", BOOLEAN, 0, IntOrFloat, inputsAB, nullptr, 0,
     "The <b>Equal</b> function returns true if entries values are equal: a=b"},
    {FUNCTION_NOTEQ, "noteq", "Not Equal", BOOLEAN, 0, IntOrFloat, inputsAB, nullptr, 0,
     "The <b>Not Equal</b> function returns true if entries values are different: a \u2260 b"},
    {FUNCTION_GT, "gt", "Greater", BOOLEAN, 0, IntOrFloat, inputsAB, nullptr, 0,
     "The <b>Greater</b> function returns true if first entry is greater than second entry: a>b"},
    {FUNCTION_GTEQ, "gteq", "Greater or Equal", BOOLEAN, 0, IntOrFloat, inputsAB, nullptr, 0,
     "The <b>Greater or Equal</b> function returns true if first entry is greater than second entry or equal: "
     "a \u2265 b"},
    {FUNCTION_LR, "lr", "Lower", BOOLEAN, 0, IntOrFloat, inputsAB, nullptr, 0,
     "The <b>Lower</b> function returns true if first entry is lower than second entry: a &lt b"},
    {FUNCTION_LREQ, "lreq", "Lower or Equal", BOOLEAN, 0, IntOrFloat, inputsAB, nullptr, 0,
     "The <b>Lower or Equal</b> function returns true if first entry is lower than second entry or equal: a \u2264 b"},
};

// Arc Tangent 2 takes one Float2 in place of separate y and x scalars. The vector (0, 1) gives
// about 1.571, a quarter turn.
constexpr InputRow vectorA[] = {{"a", FLOAT2, "Vector"}};
// The order is the connector order: length first, then angle in radians. Length 2 and angle 0 give
// (2, 0).
constexpr InputRow polar[] = {{"rho", FLOAT1, "Length"}, {"theta", FLOAT1, "Angle"}};
// Same identifiers and types as inputsAB; the labels differ because the help text of Pow speaks of
// X and Y.
constexpr InputRow powerInputs[] = {{"a", T1, "X"}, {"b", T1, "Y"}};
// The weight x is a Float whatever T1 is, so one weight blends every component. For a = (0, 10), b
// = (4, 20) and x = 0.25 the result is (1, 12.5).
constexpr InputRow lerpInputs[] = {{"a", T1, "A"}, {"b", T1, "B"}, {"x", FLOAT1, "X"}};
// Random has no template mask, so its input must name a concrete type; the shared inputX would
// leave T1 with no type to take.
constexpr InputRow floatX[] = {{"a", FLOAT1, "X"}};

// The template mask decides which types a node accepts, and a T1 output gives the result the
// input's type. Floor and Ceil thus return a Float for a Float: -2.5 becomes -3.0 and -2.0, and an
// Integer still needs a cast. Absolute adds the scalar Integer to the float types, while Minimum
// and Maximum take integer vectors too.
constexpr FunctionRow functions[] = {
    {FUNCTION_ABS, "abs", "Absolute", T1, 0, ScalarOrFloat, inputX, nullptr, 0,
     "The <b>Absolute</b> function returns the absolute value of its input: abs(X)"},
    {FUNCTION_FLOOR, "floor", "Floor", T1, 0, Floats, inputX, nullptr, 0,
     "The <b>Floor</b> function rounds its input value down. It returns the largest integer value not greater than "
     "X: floor(X)"},
    {FUNCTION_CEIL, "ceil", "Ceil", T1, 0, Floats, inputX, nullptr, 0,
     "The <b>Ceil</b> function rounds its input value up. It returns the smallest integer value not less than X: "
     "ceil(X)"},
    {FUNCTION_COS, "cos", "Cosine", T1, 0, Floats, inputX, nullptr, 0,
     "The <b>Cosine</b> function returns the cosine value of its input value in radians: cos(X)"},
    {FUNCTION_SIN, "sin", "Sine", T1, 0, Floats, inputX, nullptr, 0,
     "The <b>Sine</b> function returns the sine value of its input value in radians: sin(X)"},
    {FUNCTION_TAN, "tan", "Tangent", T1, 0, Floats, inputX, nullptr, 0,
     "The <b>Tangent</b> function returns the tangent value of its input value in radians: tan(X)"},
    {FUNCTION_ATAN2, "atan2", "Arc Tangent 2", FLOAT1, 0, 0, vectorA, nullptr, 0,
     "The <b>Arc Tangent 2</b> function returns the angle in radians between the 2D vector <b>Vector</b> and the "
     "horizontal. (No need to switch x and y as in the usual atan2 function.)<br/>It is the reciprocal of the "
     "<b>Cartesian</b> function"},
    {FUNCTION_CARTESIAN, "cartesian", "Cartesian", FLOAT2, 0, 0, polar, nullptr, 0,
     "The <b>Cartesian</b> function converts polar coordinates to cartesian coordinates. (Polar coordinates are a "
     "distance from the origin and an angle in radians from the horizontal.)<br/>It is the reciprocal of the <b>Arc "
     "Tangent 2</b> function: <nobr>Length \u00D7 Float2(cos(Angle), sin(Angle))</nobr>"},
    {FUNCTION_SQRT, "sqrt", "Square Root", T1, 0, Floats, inputX, nullptr, 0,
     "The <b>Square Root</b> function returns the square root of its input value: \u221AX"},
    {FUNCTION_LOG, "log", "Logarithm", T1, 0, Floats, inputX, nullptr, 0,
     "The <b>Logarithm</b> function returns the natural logarithm of its input value: ln(X)"},
    {FUNCTION_EXP, "exp", "Exponential", T1, 0, Floats, inputX, nullptr, 0,
     "The <b>Exponential</b> function returns the exponential value of its input value: <i>e</i><sup>X</sup> (with "
     "<i>e</i> \u2248 2.7182818)"},
    {FUNCTION_LOG2, "log2", "Logarithm base 2", T1, 0, Floats, inputX, nullptr, 0,
     "The <b>Log2</b> function returns the <nobr>base 2</nobr> logarithm of its input value: log2(X)"},
    {FUNCTION_POW2, "pow2", "2Pow", T1, 0, Floats, inputX, nullptr, 0,
     "The <b>2Pow</b> function returns 2 to the power of its input value: 2<sup>X</sup>"},
    {FUNCTION_POW, "pow", "Pow", T1, 0, Floats, powerInputs, nullptr, 0,
     "The <b>Pow</b> function returns the first input raised to the power of the second input: X<sup>Y</sup>"},
    {FUNCTION_LERP, "lerp", "Linear Interpolation", T1, 0, Floats, lerpInputs, nullptr, 0,
     "The <b>Linear Interpolation</b> function returns the linear interpolation between two values in function of a "
     "floating value: (1-x)a+x \u00D7 b"},
    {FUNCTION_MIN, "min", "Minimum", T1, 0, Numeric, inputsAB, nullptr, 0,
     "The <b>Minimum</b> function returns minimum value of entries values: min(a,b)"},
    {FUNCTION_MAX, "max", "Maximum", T1, 0, Numeric, inputsAB, nullptr, 0,
     "The <b>Maximum</b> function returns maximum value of entries values: max(a,b)"},
    {FUNCTION_RAND, "rand", "Random", FLOAT1, 0, 0, floatX, nullptr, 0,
     "The <b>Random</b> function generates a random value between 0 and the input value <b>X</b>"},
};

// The first input also accepts Void, which lets a node without a result, such as If, run here for
// its effect. It may stay unlinked, but Last has no unfed text and must be linked, as it supplies
// both the node's value and its type.
constexpr InputRow sequenceInputs[] = {{"seqin", AnyOrVoid, "In", "nothing: no branch runs first"},
                                       {"seqlast", T1, "Last"}};
// Both paths share T1, so they must have the same type; a Float path beside an Integer path needs
// a cast.
constexpr InputRow ifElseInputs[] = {{"condition", BOOLEAN, "Condition"}, {"ifpath", T1, "If"}, {"elsepath", T1, "Else"}};
// The path is typed by a mask of its own rather than T1, because the If row has no template. It
// may therefore have a value type or Void, independent of the node's Void output.
constexpr InputRow ifInputs[] = {{"condition", BOOLEAN, "Condition"}, {"ifpath", AnyOrVoid, "If"}};
// A loop may leave its condition or its body out, not both (the cook names that).
constexpr InputRow whileInputs[] = {{"init", AnyOrVoid, "Init", "nothing: no branch runs first"},
                                    {"cond", BOOLEAN, "Exit Cond.", "false: the loop runs its iteration count"},
                                    {"loop", T1, "Loop Body", "nothing: an empty body"}};

// While is the one row in this table that stores a value, an Integer, and that sets an
// interpretation for it. Its condition ends the loop when true: to run while i is below 10, link i
// >= 10. With AnyOrVoid as mask, Sequence, If...Else and While can themselves be Void and so take
// a Void branch. If has a Void output and can feed only inputs that admit Void, such as the In of
// Sequence.
constexpr FunctionRow control[] = {
    {FUNCTION_SEQUENCE, "sequence", "Sequence", T1, 0, AnyOrVoid, sequenceInputs, nullptr, 0,
     "The <b>Sequence</b> node ensures a portion of a Quelm function graph (<b>In</b>) is computed <i>before</i> "
     "another portion (<b>Last</b>). The node then outputs the <b>Last</b> value."},
    {FUNCTION_IFELSE, "ifelse", "If...Else", T1, 0, AnyOrVoid, ifElseInputs, nullptr, 0,
     "The <b>If...Else</b> function returns the second value if the boolean entry is true else returns the third "
     "entry"},
    {FUNCTION_IF, "if", "If", VOID, 0, 0, ifInputs, nullptr, 0x80000,
     "The <b>If</b> function returns the second value if the boolean entry is true else returns false"},
    {FUNCTION_WHILE, "while", "While Loop", T1, INTEGER1, AnyOrVoid, whileInputs, "while", 0,
     "The <b>While Loop</b> node will execute the <b>Init</b> branch once, \t\t\t"
     "then iterate over the <b>Exit Cond.</b> and <b>Loop Body</b> branches until the <b>Exit Cond.</b> \t\t\t"
     "branch returns true<br>Nodes connected to the <b>Exit Cond.</b> and <b>Loop Body</b> branches <b>cannot</b> "
     "\t\t\t"
     "be connected to other branches of the graph.<br>Loops have an implicit maximum number of iterations which "
     "\t\t\t"
     "can be disabled by setting it to -1."},
};

// The entries mask leaves Void out, although the instance's own output may be Void.
constexpr InputRow instanceInputs[] = {{"entries", AnyValue, ""}};
// Input and output are both T1, so the node keeps the type of whatever is linked to it, Void
// included.
constexpr InputRow dotInputs[] = {{"input", T1, "Input"}};

// The node stores a path. Its output is declared as a mask instead of T1, since no template ties
// it to the entries.
constexpr FunctionRow instances[] = {
    {FUNCTION_INSTANCE, "instance", "Instance", AnyOrVoid, PATH, 0, instanceInputs, nullptr, 0,
     "The <b>Instance</b> function uses a function graph as an instance of this graph"},
};
// The Dot node's texts are those of the compositing graphs' Dot filter.
constexpr FunctionRow dots[] = {
    {FUNCTION_PASSTHROUGH, "passthrough", "Dot", T1, 0, AnyOrVoid, dotInputs, nullptr, 0, dotHelpText},
};

// The order here becomes registration order. The last two entries stay separate although neither
// has a category name, because a translation context applies to a whole category and only the Dot
// texts have one. The Dot node's identifier is "passthrough"; "dot" already belongs to Dot
// Product, which is registered earlier, and a second "dot" could not be found by identifier.
constexpr Category categories[] = {
    {"Logical", logical},
    {"Comparison", comparisons},
    {"Function", functions},
    {"Control", control},
    {"", instances},
    {"", dots, "Zelk::QLMData::Desc::Filters"},
};

} // namespace ControlRows

// The span refers to constant arrays that live as long as the program, so callers may keep it and
// own nothing. The arrays are constant-initialised, so they can be read even while other static
// objects are being constructed.
std::span<const Category> controlCategories()
{
    return ControlRows::categories;
}

} // namespace Zelk::QLMData::Desc::Table
