#pragma once
// Scene description paths moved between parents, their ancestors and descendants.

#include "scene/usdvalues/SdfPath.h"
#include "scene/usdvalues/TfToken.h"

#include <functional>
#include <string>

namespace Zelk::USDTools {

using UsdValues::SdfPath;
using UsdValues::TfToken;

// The path moved from below oldParent to below newParent (the absolute root for an empty
// newParent). A path outside oldParent keeps its place through the ".." steps it needs.
SdfPath reparentPath(const SdfPath& path, const SdfPath& oldParent, const SdfPath& newParent);
SdfPath reparentPathFromTo(const SdfPath& oldParent, const SdfPath& newParent, const SdfPath& path);
SdfPath reparentPathToFrom(const SdfPath& newParent, const SdfPath& oldParent, const SdfPath& path);

// The path without its first element, below newParent; a path of one element keeps it.
SdfPath mapPathUnderParent(const SdfPath& newParent, const SdfPath& path);

// Calls the function with the parent, its parent and so on, the absolute root last; a
// property path starts with its prim path. Nothing for the empty path, the root and
// relative paths.
void forEachAncestorPath(const SdfPath& path, const std::function<void(const SdfPath&)>& function);

// On the path texts: the ancestor's text followed by "/" begins the path's text. The
// absolute root is nobody's ancestor; a property is no descendant of its prim.
bool isDescendantPath(const SdfPath& path, const SdfPath& ancestor);
bool isSameOrDescendantPath(const SdfPath& path, const SdfPath& ancestor);

SdfPath appendChild(const SdfPath& parent, const std::string& name);
SdfPath appendChild(const SdfPath& parent, const TfToken& name);

bool isValidIdentifier(const std::string& name);
// Every byte that is not an ASCII letter or digit becomes '_'; the length stays. The result
// can still be no identifier (a leading digit, the empty text).
std::string toValidIdentifier(std::string name);

} // namespace Zelk::USDTools
