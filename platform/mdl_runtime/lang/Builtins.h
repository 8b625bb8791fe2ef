#pragma once
// The module "::<builtins>" (built-in types, constructors, operators) and the handles into it.

#include "platform/mdl_runtime/lang/Semantic.h"

namespace mdlrt::lang {

// Handles into the built-in module that later modules complete: ::tex declares the
// gamma_mode enum created here, ::state supplies the default of material_geometry.normal.
struct BuiltinHandles {
    SemanticType* gammaMode = nullptr;
    SemanticType* materialGeometry = nullptr;
    SemanticDefinition* materialGeometryConstructor = nullptr;
    const SemanticDefinition* ternary = nullptr;
    const SemanticDefinition* arrayIndex = nullptr;
    const SemanticDefinition* arrayLength = nullptr;
    const SemanticDefinition* cast = nullptr;
    const SemanticDefinition* arrayConstructor = nullptr;
};

// Fills the module "::<builtins>": built-in types, their constructors, the operators, the
// material structs and the resource constructors.
void populateBuiltins(SemanticModule& module, TypeTable& types, BuiltinHandles& handles);

// What a field or element of the type is without an initializer: its default value, or for a
// struct without a constant one (a member defaulting to a call, or a value too large to hold)
// a call of its constructor with every default, the defaults shared. Null when the struct has
// a member without a default.
ExpressionPtr implicitDefault(const SemanticType* type);

// A struct's members as parameters (name, type, uniform), without their defaults: a
// constructor's, and what a member's initializer sees of the members before it.
std::vector<ParameterInfo> membersAsParameters(const SemanticType& structType);

// Adds the constructor and member getters of a struct type to `module`. The constructor takes
// `members` (membersAsParameters of the type, which the checker has made already) for its
// parameters, or makes them when none are given.
void addStructDefinitions(SemanticModule& module, const SemanticType* structType, bool exported,
                          std::vector<ParameterInfo> members = {});

// Adds the default constructor (the first enumerator) and the copy constructor of an enum type.
void addEnumDefinitions(SemanticModule& module, const SemanticType* enumType, bool exported);

} // namespace mdlrt::lang
