#pragma once
// The module "::<builtins>" (built-in types, constructors, operators) and the handles into it.

#include "platform/mdl_runtime/lang/Semantic.h"

namespace mdlrt::lang {

// Handles into the built-in module that later modules complete: ::tex declares the
// gamma_mode enum created here, ::state supplies the default of material_geometry.normal.
struct BuiltinHandles {
    Type* gammaMode = nullptr;
    Type* materialGeometry = nullptr;
    Definition* materialGeometryConstructor = nullptr;
    const Definition* ternary = nullptr;
    const Definition* arrayIndex = nullptr;
    const Definition* arrayLength = nullptr;
    const Definition* cast = nullptr;
    const Definition* arrayConstructor = nullptr;
};

// Fills the module "::<builtins>": built-in types, their constructors, the operators, the
// material structs and the resource constructors.
void populateBuiltins(Module& module, TypeTable& types, BuiltinHandles& handles);

// Adds the constructor and member getters of a struct type to `module`.
void addStructDefinitions(Module& module, const Type* structType, bool exported);

// Adds the default constructor (the first enumerator) and the copy constructor of an enum type.
void addEnumDefinitions(Module& module, const Type* enumType, bool exported);

} // namespace mdlrt::lang
