#pragma once
// The module types of USD value types and the conversion of their values into module values.

#include "module/Value.h"
#include "scene/usdvalues/UsdValues.h"

#include <array>
#include <functional>
#include <typeindex>
#include <unordered_map>

namespace Zelk::SceneGraph {

// The module type that values of one USD value type take, and the conversion of a VtValue
// holding that type into a module value.
struct USDTypeInfo {
    Zelk::Module::Type moduleType;
    std::function<Zelk::Module::Value(const VtValue&)> fromVtValue;
};

// The USD value types the scene graph understands, by their C++ type: built once on first
// use, read-only afterwards.
using USDTypeInfoMap = std::unordered_map<std::type_index, USDTypeInfo>;
const USDTypeInfoMap& getUSDTypeInfoMap();

// The entry of the type, or null after the warning "Do Not recognize Type: <name>" on the
// "SceneGraph" channel (every miss warns again).
const USDTypeInfoMap::value_type* findUSDTypeInfo(const TfType& type);

// The custom module type of asset paths (kind 35, no name); its values hold both paths.
Zelk::Module::Type makeAssetPathModuleType();

// Element conversions of the Gf vectors and matrices: components in order, no precision
// change; matrix element (row, column) stays (row, column).
std::array<int, 2> toModuleArray(const GfVec2i& v);
std::array<int, 3> toModuleArray(const GfVec3i& v);
std::array<int, 4> toModuleArray(const GfVec4i& v);
std::array<float, 2> toModuleArray(const GfVec2f& v);
std::array<float, 3> toModuleArray(const GfVec3f& v);
std::array<float, 4> toModuleArray(const GfVec4f& v);
std::array<double, 2> toModuleArray(const GfVec2d& v);
std::array<double, 3> toModuleArray(const GfVec3d& v);
std::array<double, 4> toModuleArray(const GfVec4d& v);
Zelk::Module::Matrix4d toModuleMatrix4d(const GfMatrix4d& m);
// The empty module value, whatever the argument holds.
Zelk::Module::Value toEmptyModuleValue(const VtValue&);

} // namespace Zelk::SceneGraph
