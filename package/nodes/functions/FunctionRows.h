#pragma once

// Rows from which the built-in function descriptions are built, one table per category in
// registration order.

#include "package/content/descriptions/DescFunction.h"
#include "package/content/descriptions/DescType.h"

#include <span>

namespace Zelk::QLMData::Desc::Table {

struct InputRow
{
    const char* identifier;
    unsigned int type;
    const char* label; // empty: the entry is made without a label
    // What the input reads when nothing is linked into it; null: it must be linked.
    const char* unfed = nullptr;
};

struct FunctionRow
{
    FunctionsEnum kind;
    const char* identifier;
    const char* label;
    unsigned int outputType;
    unsigned int valueType;            // 0: the node stores no value
    int templates;                     // the mask TEMPLATE1 may take; 0: none
    std::span<const InputRow> inputs;  // in connector order
    const char* valueInterpretation;   // the option "valueInterpretation"; null: no option
    unsigned int flags;
    const char* help;
};

struct Category
{
    const char* name; // empty for the kinds without a category
    std::span<const FunctionRow> rows;
    // Labels and help texts are translated in this context when built; null: stored as given.
    const char* translationContext = nullptr;
};

// The categories in registration order, in three groups.
std::span<const Category> valueCategories();    // constants, vectors, variables, samplers
std::span<const Category> operatorCategories(); // casts, operators
std::span<const Category> controlCategories();  // logic, comparison, functions, control, uncategorised

constexpr unsigned int T1 = Type::TEMPLATE1;
constexpr unsigned int AnyValue = 0xCFF4;  // every value type
constexpr unsigned int AnyOrVoid = 0x1CFF4; // every value type and Void

// Masks of the value types a template or an input takes.
constexpr unsigned int IntOrFloat = 0x110;    // Integer, Float
constexpr unsigned int Floats = 0xF00;        // Float to Float4
constexpr unsigned int ScalarOrFloat = 0xF10; // Integer, Float to Float4
constexpr unsigned int Numeric = 0xFF0;       // Integer to Integer4, Float to Float4
constexpr unsigned int FloatVector = 0xE00;   // Float2 to Float4

inline constexpr InputRow inputsAB[] = {{"a", T1, "A"}, {"b", T1, "B"}};
inline constexpr InputRow inputX[] = {{"a", T1, "X"}};
// The one input "value" of a cast from the type.
template <unsigned int type>
inline constexpr InputRow valueInput[] = {{"value", type, "Value"}};
// The two inputs of a vector composed from the components of the type and one more.
template <unsigned int type>
inline constexpr InputRow componentInputs[] = {{"componentsin", type, "In"}, {"componentslast", type, "Last"}};

} // namespace Zelk::QLMData::Desc::Table
