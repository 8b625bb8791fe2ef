#pragma once
// Constant evaluation of the built-in constructors and operators.

#include "platform/mdl_runtime/lang/Semantic.h"

#include <optional>
#include <string>
#include <vector>

// Constant evaluation of the built-in constructors and operators.
namespace mdlrt::lang {

Value makeScalar(const Type* type, double v);
Value makeString(const Type* type, const std::string& s);

// Numeric view of a scalar value (bool, int, enum, float, double).
double scalarOf(const Value& v);

// The default value of a type, when it is a constant (structs whose members default to
// calls have none).
std::optional<Value> defaultValue(const Type* type);

// Value conversion between scalar, vector, matrix and color types of matching shape.
std::optional<Value> convertValue(const Value& v, const Type* to);

// Evaluates a call of a built-in constructor or operator on constant arguments; nullopt
// when the definition is not foldable or the operation has no value (integer division by 0).
std::optional<Value> foldCall(const Definition& def, const std::vector<Value>& args,
                              const Type* resultType);

// Evaluates a call of a standard math function (`def` of ::math or its ::std re-export) on
// constant scalar, vector or color arguments; nullopt for the others.
std::optional<Value> foldMathCall(const Definition& def, const std::vector<Value>& args, const Type* resultType);

ExpressionPtr makeConstant(Value v);

} // namespace mdlrt::lang
