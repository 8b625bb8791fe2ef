// Casts and operators.

#include "package/nodes/functions/FunctionRows.h"

namespace Zelk::QLMData::Desc::Table {

namespace OperatorRows {

using namespace Type;

// Each cast has a fixed input and output type with the same number of components, so there is one
// kind per type and no template. The casts to integer take the floor, which differs from integer
// division for negative values: casting -3.5 gives -4, while -7/2 on Integers gives -3.
constexpr FunctionRow casts[] = {
    {FUNCTION_TOFLOAT, "tofloat", "To Float", FLOAT1, 0, 0, valueInput<INTEGER1>, nullptr, 0,
     "The <b>To Float</b> function converts integer to floating value"},
    {FUNCTION_TOFLOAT2, "tofloat2", "To Float2", FLOAT2, 0, 0, valueInput<INTEGER2>, nullptr, 0,
     "The <b>To Float2</b> function converts two integer values to floating point values"},
    {FUNCTION_TOFLOAT3, "tofloat3", "To Float3", FLOAT3, 0, 0, valueInput<INTEGER3>, nullptr, 0,
     "The <b>To Float3</b> function converts three integer values to floating point values"},
    {FUNCTION_TOFLOAT4, "tofloat4", "To Float4", FLOAT4, 0, 0, valueInput<INTEGER4>, nullptr, 0,
     "The <b>To Float4</b> function converts four integer values to floating point values"},
    {FUNCTION_TOINT1, "toint1", "To Integer", INTEGER1, 0, 0, valueInput<FLOAT1>, nullptr, 0,
     "The <b>To Integer</b> function converts floating value to integer: its floor (-2.5 gives -3)"},
    {FUNCTION_TOINT2, "toint2", "To Integer2", INTEGER2, 0, 0, valueInput<FLOAT2>, nullptr, 0,
     "The <b>To Integer2</b> function converts two floating values to integers "},
    {FUNCTION_TOINT3, "toint3", "To Integer3", INTEGER3, 0, 0, valueInput<FLOAT3>, nullptr, 0,
     "The <b>To Integer3</b> function converts three floating values to integers "},
    {FUNCTION_TOINT4, "toint4", "To Integer4", INTEGER4, 0, 0, valueInput<FLOAT4>, nullptr, 0,
     "The <b>To Integer4</b> function converts four floating values to integers "},
};

// The scale stays a Float while the vector is typed by the template, so (1, 2, 3) scaled by 2
// gives (2, 4, 6). Multiplication would need a second vector of the same type.
constexpr InputRow scaleInputs[] = {{"a", T1, "Vector"}, {"scalar", FLOAT1, "Scale"}};
// Like inputsAB, but the second label matches the word the help text uses.
constexpr InputRow moduloInputs[] = {{"a", T1, "A"}, {"b", T1, "Divisor"}};

// Add, Subtraction and Multiplication accept integer vectors; Division, Negation and Modulo accept
// only the scalar Integer beside the float types. Modulo floors while Division truncates:
// mod(-7,3) is -7 - (-3 * 3) = 2, but rebuilding it from Division gives -7 - (-2 * 3) = -1. Dot
// Product takes vectors yet returns a Float: (1, 2, 3) and (4, 5, 6) give 32. Its mask has no
// scalar types, so two Floats go through Multiplication.
constexpr FunctionRow operators[] = {
    {FUNCTION_ADD, "add", "Add", T1, 0, Numeric, inputsAB, nullptr, 0,
     "The <b>Add</b> function adds two same type values: a+b"},
    {FUNCTION_SUB, "sub", "Subtraction", T1, 0, Numeric, inputsAB, nullptr, 0,
     "The <b>Subtraction</b> function substracts two same type values: a-b"},
    {FUNCTION_MUL, "mul", "Multiplication", T1, 0, Numeric, inputsAB, nullptr, 0,
     "The <b>Multiplication</b> function multiplies two same type values: a \u00D7 b"},
    {FUNCTION_MULSCALAR, "mulscalar", "Scalar Multiplication", T1, 0, FloatVector, scaleInputs, nullptr, 0,
     "The <b>Scalar Multiplication</b> function multiplies each component of the input <b>Vector</b> by the same "
     "scalar value <b>Scale</b>"},
    {FUNCTION_DIV, "div", "Division", T1, 0, ScalarOrFloat, inputsAB, nullptr, 0,
     "The <b>Division</b> function divides two same type values: a/b, 0 where b is 0; integers truncate "
     "(-7/2 gives -3)"},
    {FUNCTION_NEG, "neg", "Negation", T1, 0, ScalarOrFloat, inputX, nullptr, 0,
     "The <b>Negation</b> function returns the opposite value of its input: -X"},
    {FUNCTION_MOD, "mod", "Modulo", T1, 0, ScalarOrFloat, moduloInputs, nullptr, 0,
     "The <b>Modulo</b> function returns modulo of entry value: mod(a,divisor) = a - floor(a/divisor) divisor, 0 "
     "where the divisor is 0 (integers alike: mod(-7,3) gives 2)"},
    {FUNCTION_DOT, "dot", "Dot Product", FLOAT1, 0, FloatVector, inputsAB, nullptr, 0,
     "The <b>Dot product</b> function returns dot product between two same type values: dot(a,b)"},
    {FUNCTION_CROSS, "cross", "Cross Product", T1, 0, FloatVector, inputsAB, nullptr, 0x80000,
     "The <b>Cross Product</b> function returns cross product between two same type values: cross(a,b)"},
};

// Neither category sets a translation context, so labels and help texts are stored exactly as
// written above. Casts are registered before operators.
constexpr Category categories[] = {
    {"Cast", casts},
    {"Operator", operators},
};

} // namespace OperatorRows

// Returns a view of constant data; the library reads it after the value categories and before the
// control ones.
std::span<const Category> operatorCategories()
{
    return OperatorRows::categories;
}

} // namespace Zelk::QLMData::Desc::Table
