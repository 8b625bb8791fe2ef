#pragma once
// Prim names from paths, and names split into and joined with trailing numbers.

#include "scene/usdvalues/SdfPath.h"

#include <QString>

#include <string>
#include <string_view>
#include <utility>

namespace Zelk::SceneGraph {

using UsdValues::SdfPath;

// The child of parent that carries the name of path.
SdfPath appendPathName(const SdfPath& parent, const SdfPath& path);
// The path's last element name, from UTF-8.
QString getNameAsQString(const SdfPath& path);

// The name before its trailing decimal digits and their value ("mesh007" gives ("mesh", 7));
// -1 without trailing digits. Digits whose value does not fit an int count as none: the whole
// name and -1.
std::pair<std::string, int> splitTrailingNumber(std::string_view name);
// The base followed by the decimal number, a negative one with its '-'.
std::string appendNumber(std::string base, int number);

} // namespace Zelk::SceneGraph
