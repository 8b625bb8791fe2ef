// Constants, vectors, variables and samplers.

#include "package/nodes/functions/FunctionRows.h"

namespace Zelk::QLMData::Desc::Table {

namespace ValueRows {

using namespace Type;

// In these rows the two type columns hold the same type: a constant gives out a value of the type
// it stores, so FUNCTION_CONST_INT3 has INTEGER3 twice. Other tables here let the two differ, as a
// swizzle or a Get row does. A constant takes no inputs, hence the empty braces. A new constant
// type needs both columns changed together.
constexpr FunctionRow constants[] = {
    {FUNCTION_CONST_FLOAT1, "const_float1", "Float", FLOAT1, FLOAT1, 0, {}, nullptr, 0,
     "The <b>Float</b> function defines a constant floating value"},
    {FUNCTION_CONST_FLOAT2, "const_float2", "Float2", FLOAT2, FLOAT2, 0, {}, nullptr, 0,
     "The <b>Float2</b> function defines a constant two floating values vector"},
    {FUNCTION_CONST_FLOAT3, "const_float3", "Float3", FLOAT3, FLOAT3, 0, {}, nullptr, 0,
     "The <b>Float3</b> function defines a constant three floating values vector"},
    {FUNCTION_CONST_FLOAT4, "const_float4", "Float4", FLOAT4, FLOAT4, 0, {}, nullptr, 0,
     "The <b>Float4</b> function defines a constant four floating values vector"},
    {FUNCTION_CONST_INT1, "const_int1", "Integer", INTEGER1, INTEGER1, 0, {}, nullptr, 0,
     "The <b>Integer</b> function defines a constant integer"},
    {FUNCTION_CONST_INT2, "const_int2", "Integer2", INTEGER2, INTEGER2, 0, {}, nullptr, 0,
     "The <b>Integer2</b> function defines a constant two integers vector"},
    {FUNCTION_CONST_INT3, "const_int3", "Integer3", INTEGER3, INTEGER3, 0, {}, nullptr, 0,
     "The <b>Integer3</b> function defines a constant three integers vector"},
    {FUNCTION_CONST_INT4, "const_int4", "Integer4", INTEGER4, INTEGER4, 0, {}, nullptr, 0,
     "The <b>Integer4</b> function defines a constant four integers vector"},
    {FUNCTION_CONST_BOOL, "const_bool", "Boolean", BOOLEAN, BOOLEAN, 0, {}, nullptr, 0,
     "The <b>Boolean</b> function defines a constant boolean"},
    {FUNCTION_CONST_STRING, "const_string", "String", STRING, STRING, 0, {}, nullptr, 0,
     "The <b>Path</b> function defines a constant string"},
};

// One input row shared by the four float swizzles, so a change here reaches them all. The mask
// 0xF00 has four bits set, which lets a single row accept several input types instead of one row
// per type.
constexpr InputRow floatVector[] = {{"vector", 0xF00, "Vector"}};
// The integer counterpart, shared by the four iswizzle rows. Its mask 0xF0 is the float mask moved
// down by four bits and has no bit in common with it, so neither swizzle family accepts the
// other's vectors.
constexpr InputRow intVector[] = {{"vector", 0xF0, "Vector"}};

// Two kinds of rows stand here, first for floats and then for integers. The vector builders store
// no data and take their parts through componentInputs, whose mask widens with the result: 0x300
// for three coordinates, 0x700 for four, with 0x30 and 0x70 on the integer side. The swizzles
// store an integer type with as many components as they give out, one choice per coordinate:
// swizzle3 yields FLOAT3 and holds INTEGER3. That column is an integer type for the float swizzles
// too, so it must not be changed to match their result.
constexpr FunctionRow vectors[] = {
    {FUNCTION_VECTOR2, "vector2", "Vector Float2", FLOAT2, 0, 0, componentInputs<FLOAT1>, nullptr, 0,
     "The <b>Vector Float2</b> function casts two floating values in a vector with two coordinates"},
    {FUNCTION_VECTOR3, "vector3", "Vector Float3", FLOAT3, 0, 0, componentInputs<0x300>, nullptr, 0,
     "The <b>Vector Float3</b> function casts two floating values into a vector with three coordinates"},
    {FUNCTION_VECTOR4, "vector4", "Vector Float4", FLOAT4, 0, 0, componentInputs<0x700>, nullptr, 0,
     "The <b>Vector Float4</b> function casts two floating values into a vector with four coordinates"},
    {FUNCTION_SWIZZLE1, "swizzle1", "Swizzle Float1", FLOAT1, INTEGER1, 0, floatVector, "enum", 0,
     "The <b>Swizzle Float1</b> function extracts a single specified coordinate from the input Vector"},
    {FUNCTION_SWIZZLE2, "swizzle2", "Swizzle Float2", FLOAT2, INTEGER2, 0, floatVector, "enum", 0,
     "The <b>Swizzle Float2</b> function extracts two specified coordinates from the input Vector"},
    {FUNCTION_SWIZZLE3, "swizzle3", "Swizzle Float3", FLOAT3, INTEGER3, 0, floatVector, "enum", 0,
     "The <b>Swizzle Float3</b> function extracts three specified coordinates from the input Vector"},
    {FUNCTION_SWIZZLE4, "swizzle4", "Swizzle Float4", FLOAT4, INTEGER4, 0, floatVector, "enum", 0,
     "The <b>Swizzle Float4</b> function extracts four specified coordinates from the input Vector"},
    {FUNCTION_IVECTOR2, "ivector2", "Vector Integer2", INTEGER2, 0, 0, componentInputs<INTEGER1>, nullptr, 0,
     "The <b>Vector Integer2</b> function casts two integer values in a vector with two coordinates"},
    {FUNCTION_IVECTOR3, "ivector3", "Vector Integer3", INTEGER3, 0, 0, componentInputs<0x30>, nullptr, 0,
     "The <b>Vector Integer3</b> function casts two integer values in a vector with three coordinates"},
    {FUNCTION_IVECTOR4, "ivector4", "Vector Integer4", INTEGER4, 0, 0, componentInputs<0x70>, nullptr, 0,
     "The <b>Vector Integer4</b> function casts two integer values in a vector with four coordinates"},
    {FUNCTION_ISWIZZLE1, "iswizzle1", "Swizzle Integer1", INTEGER1, INTEGER1, 0, intVector, "enum", 0,
     "The <b>Swizzle Integer1</b> function extracts a single specified integer coordinate from the input Vector"},
    {FUNCTION_ISWIZZLE2, "iswizzle2", "Swizzle Integer2", INTEGER2, INTEGER2, 0, intVector, "enum", 0,
     "The <b>Swizzle Integer2</b> function extracts two specified integer coordinates from the input Vector"},
    {FUNCTION_ISWIZZLE3, "iswizzle3", "Swizzle Integer3", INTEGER3, INTEGER3, 0, intVector, "enum", 0,
     "The <b>Swizzle Integer3</b> function extracts three specified integer coordinates from the input Vector"},
    {FUNCTION_ISWIZZLE4, "iswizzle4", "Swizzle Integer4", INTEGER4, INTEGER4, 0, intVector, "enum", 0,
     "The <b>Swizzle Integer4</b> function extracts four specified integer coordinates from the input Vector"},
};

// T1 stands here and in the result column of the Set row, which ties the two together: whatever
// type comes in goes out again. Changing it in one place alone would break that tie.
constexpr InputRow setInputs[] = {{"value", T1, "Value"}};

// Set needs a single row, because its type follows from its input; it is also the one row in these
// tables that carries AnyValue. A Get row has no input to take a type from, so there is one for
// each of the ten types that the constants cover. The second type column is STRING throughout,
// since what these nodes store is a variable's name and not its value: get_float3 gives FLOAT3 but
// holds a STRING.
constexpr FunctionRow variables[] = {
    {FUNCTION_SET, "set", "Set", T1, STRING, AnyValue, setInputs, nullptr, 0,
     "The <b>Set</b> node lets you assign a value to a <i>variable</i> with a custom name, and outputs the same "
     "value. If the variable does not exist, it is initialised. If it does, its value is updated."},
    {FUNCTION_GET_FLOAT1, "get_float1", "Get Float", FLOAT1, STRING, 0, {}, nullptr, 0,
     "The <b>Get Float</b> function accesses a function's or graph's  floating value input(s)"},
    {FUNCTION_GET_FLOAT2, "get_float2", "Get Float2", FLOAT2, STRING, 0, {}, nullptr, 0,
     "The <b>Get Float2</b> function accesses a function's or graph's two floating values vector input(s)"},
    {FUNCTION_GET_FLOAT3, "get_float3", "Get Float3", FLOAT3, STRING, 0, {}, nullptr, 0,
     "The <b>Get Float3</b> function accesses a function's or graph's three floating values vector input(s)"},
    {FUNCTION_GET_FLOAT4, "get_float4", "Get Float4", FLOAT4, STRING, 0, {}, nullptr, 0,
     "The <b>Get Float4</b> function accesses a function's or graph's four floating values vector input(s)"},
    {FUNCTION_GET_INTEGER1, "get_integer1", "Get Integer", INTEGER1, STRING, 0, {}, nullptr, 0,
     "The <b>Get Integer</b> function accesses a function's or graph's integer input(s)"},
    {FUNCTION_GET_INTEGER2, "get_integer2", "Get Integer2", INTEGER2, STRING, 0, {}, nullptr, 0,
     "The <b>Get Integer2</b> function accesses a function's or graph's two integers vector input(s)"},
    {FUNCTION_GET_INTEGER3, "get_integer3", "Get Integer3", INTEGER3, STRING, 0, {}, nullptr, 0,
     "The <b>Get Integer3</b> function accesses a function's or graph's three integers vector input(s)"},
    {FUNCTION_GET_INTEGER4, "get_integer4", "Get Integer4", INTEGER4, STRING, 0, {}, nullptr, 0,
     "The <b>Get Integer4</b> function accesses a function's or graph's four integers vector input(s)"},
    {FUNCTION_GET_BOOL, "get_bool", "Get Boolean", BOOLEAN, STRING, 0, {}, nullptr, 0,
     "The <b>Get Boolean</b> function accesses a function's or graph's boolean input(s)"},
    {FUNCTION_GET_STRING, "get_string", "Get String", STRING, STRING, 0, {}, nullptr, 0,
     "The <b>Get String</b> function accesses a function's or graph's string input(s)"},
};

// At 0 0 a filtered sample (the second value of the node's data 1) falls between the corners
// of the wrapping image.
constexpr InputRow samplePosition[] = {
    {"pos", FLOAT2, "Position",
     "0 0: the image's corner pixel, or filtered (second data value 1) the mean of its four corner pixels"}};

// Both samplers read at the same FLOAT2 position and store an INTEGER2, whose second value chooses
// filtering. They differ in what comes out: one FLOAT1 for gray, a FLOAT4 for colour.
constexpr FunctionRow samplers[] = {
    {FUNCTION_SAMPLELUM, "samplelum", "Sample Gray", FLOAT1, INTEGER2, 0, samplePosition, "sampler", 0,
     "Returns the grayscale pixel value of input image."},
    {FUNCTION_SAMPLECOL, "samplecol", "Sample Color", FLOAT4, INTEGER2, 0, samplePosition, "sampler", 0,
     "Returns the color pixel value of input image."},
};

// Pairs each heading with its table. No row count is written here, so a row added to one of the
// arrays is carried along without a change, while a new array stays out of reach until it gets an
// entry. The arrays have to be declared above this point.
constexpr Category categories[] = {
    {"Constant", constants},
    {"Vector", vectors},
    {"Variables", variables},
    {"Samplers", samplers},
};

} // namespace ValueRows

// The way out of this table for code elsewhere: the arrays are constexpr at namespace scope and so
// have internal linkage, which means other source files cannot name them directly.
std::span<const Category> valueCategories()
{
    // The array converts to a span of its four entries without a copy. The span stays valid after
    // the return because the array has static storage; a local array here would leave it dangling.
    return ValueRows::categories;
}

} // namespace Zelk::QLMData::Desc::Table
