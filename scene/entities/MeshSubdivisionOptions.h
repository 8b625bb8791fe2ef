#pragma once
// The option sets of a USD mesh's four subdivision attributes, with their texts and tokens.

#include "scene/usdvalues/UsdValues.h"

#include <optional>
#include <string>

namespace Zelk::SceneGraph {

// The option sets of a USD mesh's four subdivision attributes, with their texts and the
// tokens of the USD geometry schema. Value 0 is None ("none") in every set.
enum class USDMeshSubdivisionScheme : int { None = 0, CatmullClark, Loop, Bilinear };
enum class USDMeshInterpolateBoundary : int { None = 0, EdgeOnly, EdgeAndCorner };
enum class USDMeshFaceVaryingLinearInterpolation : int {
    None = 0, CornersOnly, CornersPlus1, CornersPlus2, Boundaries, All
};
enum class USDMeshTriangleSubdivisionRule : int { None = 0, CatmullClark, Smooth };

// The value's text; "none" outside the set.
const std::string& toString(USDMeshSubdivisionScheme value);
const std::string& toString(USDMeshInterpolateBoundary value);
const std::string& toString(USDMeshFaceVaryingLinearInterpolation value);
const std::string& toString(USDMeshTriangleSubdivisionRule value);

// The value whose text is exactly the argument; empty for any other text.
std::optional<USDMeshSubdivisionScheme> usdMeshSubdivisionSchemeFromString(const std::string& text);
std::optional<USDMeshInterpolateBoundary> usdMeshInterpolateBoundaryFromString(const std::string& text);
std::optional<USDMeshFaceVaryingLinearInterpolation>
usdMeshFaceVaryingLinearInterpolationFromString(const std::string& text);
std::optional<USDMeshTriangleSubdivisionRule> usdMeshTriangleSubdivisionRuleFromString(const std::string& text);

// The value's token; the token "none" outside the set.
const TfToken& toUSDToken(USDMeshSubdivisionScheme value);
const TfToken& toUSDToken(USDMeshInterpolateBoundary value);
const TfToken& toUSDToken(USDMeshFaceVaryingLinearInterpolation value);
const TfToken& toUSDToken(USDMeshTriangleSubdivisionRule value);

// The value whose token is the argument; None for any other token.
USDMeshSubdivisionScheme usdMeshSubdivisionSchemeFromUSDToken(const TfToken& token);
USDMeshInterpolateBoundary usdMeshInterpolateBoundaryFromUSDToken(const TfToken& token);
USDMeshFaceVaryingLinearInterpolation usdMeshFaceVaryingLinearInterpolationFromUSDToken(const TfToken& token);
USDMeshTriangleSubdivisionRule usdMeshTriangleSubdivisionRuleFromUSDToken(const TfToken& token);

} // namespace Zelk::SceneGraph
