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

// The default value of a type, when it is a constant (structs whose members default to
// calls have none).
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
