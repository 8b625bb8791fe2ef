#pragma once
// The module types of USD value types, by type name, token or type.

#include "module/Type.h"
#include "scene/usdvalues/UsdValues.h"

namespace Zelk::SceneGraph {

// The module type that the USD type registry gives a USD value type; the empty type (kind
// 0) for an empty name or a type without an entry (the registry warns about the latter).
Zelk::Module::Type getModuleType(const SdfValueTypeName& typeName);
// The type named by the token's text ("float", "GfVec3f", ...).
Zelk::Module::Type getModuleType(const TfToken& typeName);
Zelk::Module::Type getModuleType(const TfType& type);

} // namespace Zelk::SceneGraph
