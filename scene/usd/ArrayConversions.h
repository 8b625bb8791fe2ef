#pragma once
// Float vectors between USD arrays and standard vectors, and indexed values unrolled.

#include "scene/usdvalues/UsdValues.h"

#include <array>
#include <cstddef>
#include <vector>

namespace Zelk::SceneGraph {

// Two- and three-component float vectors between arrays and standard vectors, order kept.
VtArray<GfVec2f> toVtArray(const GfVec2f* values, std::size_t count);
VtArray<GfVec3f> toVtArray(const GfVec3f* values, std::size_t count);
std::vector<std::array<float, 2>> toStdVector(const VtArray<GfVec2f>& values);
std::vector<std::array<float, 3>> toStdVector(const VtArray<GfVec3f>& values);

} // namespace Zelk::SceneGraph

namespace Zelk::USDTools {

// The values at the indices, in index order; indices outside the values are skipped, so the
// result is shorter than the indices then. T is GfVec2f or GfVec3f.
template<class T>
UsdValues::VtArray<T> unindexValues(const UsdValues::VtArray<T>& values, const UsdValues::VtArray<int>& indices);

} // namespace Zelk::USDTools
