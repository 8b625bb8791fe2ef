#pragma once
// Module values of USD values, through the type registry or for a known type.

#include "module/Value.h"
#include "scene/usdvalues/UsdValues.h"

namespace Zelk::SceneGraph {

// The module value of a VtValue through the USD type registry; the empty value when the
// held type has no entry (after the registry's warning).
Zelk::Module::Value toModuleValue(const VtValue& value);

// The module value of a VtValue that should hold T (bool, int, unsigned int, float, double,
// the nine Gf vectors, GfMatrix4d, std::string), without the registry. A value holding
// another type gives T's default after the coding-error report; the string form also takes
// an asset path's authored path and gives the empty value, silently, for anything else.
template<class T>
Zelk::Module::Value toModuleValueAs(const VtValue& value);
template<>
Zelk::Module::Value toModuleValueAs<std::string>(const VtValue& value);

} // namespace Zelk::SceneGraph
