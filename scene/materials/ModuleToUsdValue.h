#pragma once
// The USD value of a module value, for authoring.

#include "module/Value.h"
#include "scene/usdvalues/UsdValues.h"

namespace Zelk::SceneGraph {

// The VtValue of a module value, for authoring: numbers and vectors keep their element
// type, colours become float vectors, Matrix4d a GfMatrix4d, an enum the token of its
// current entry's name, an asset-path custom value its SdfAssetPath. Every other kind, and
// a value without data, gives the empty VtValue.
VtValue toVtValue(const Zelk::Module::Value& value);

} // namespace Zelk::SceneGraph
