#pragma once
// Constant evaluation of the built-in constructors and operators.

#include "platform/mdl_runtime/lang/Semantic.h"

#include <optional>
#include <string>
#include <vector>

// Constant evaluation of the built-in constructors and operators.
namespace mdlrt::lang {

SemanticValue makeScalar(const SemanticType* type, double v);
SemanticValue makeString(const SemanticType* type, const std::string& s);

// Numeric view of a scalar value (bool, int, enum, float, double).
double scalarOf(const SemanticValue& v);

// Most values, counting compounds and their parts, a struct's constant value may hold; a larger
// struct stays a call of its constructor (held as values, a struct of two fields of the struct
// before it would double with each level).
constexpr std::size_t MaxFoldedStructValues = 256;

// Whether the values hold at most `budget` values in all, compounds and their parts counted.
bool withinFoldedSize(const std::vector<SemanticValue>& values, std::size_t budget = MaxFoldedStructValues);

// The default value of a type, when it is a constant (structs whose members default to
// calls, and structs whose value would hold more than MaxFoldedStructValues values, have
// none).
std::optional<SemanticValue> defaultValue(const SemanticType* type);

// Value conversion between scalar, vector, matrix and color types of matching shape.
std::optional<SemanticValue> convertValue(const SemanticValue& v, const SemanticType* to);

// Evaluates a call of a built-in constructor or operator on constant arguments; nullopt
// when the definition is not foldable or the operation has no value (integer division by 0).
std::optional<SemanticValue> foldCall(const SemanticDefinition& def, const std::vector<SemanticValue>& args,
                                      const SemanticType* resultType);

// Evaluates a call of a standard math function (`def` of ::math or its ::std re-export) on
// constant scalar, vector or color arguments; nullopt for the others.
std::optional<SemanticValue> foldMathCall(const SemanticDefinition& def, const std::vector<SemanticValue>& args, const SemanticType* resultType);

ExpressionPtr makeConstant(SemanticValue v);

} // namespace mdlrt::lang
