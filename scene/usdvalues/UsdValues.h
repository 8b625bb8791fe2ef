#pragma once

// The whole value layer, and its names made visible in the scene graph's namespace so that
// the scene code reads with the USD names.

#include "scene/usdvalues/GfCamera.h"
#include "scene/usdvalues/GfMatrix3d.h"
#include "scene/usdvalues/GfMatrix4d.h"
#include "scene/usdvalues/GfQuaternion.h"
#include "scene/usdvalues/GfRange.h"
#include "scene/usdvalues/GfRotation.h"
#include "scene/usdvalues/GfVec.h"
#include "scene/usdvalues/SdfAssetPath.h"
#include "scene/usdvalues/SdfPath.h"
#include "scene/usdvalues/SdfValueTypeName.h"
#include "scene/usdvalues/TfToken.h"
#include "scene/usdvalues/TfType.h"
#include "scene/usdvalues/UsdTimeCode.h"
#include "scene/usdvalues/VtArray.h"
#include "scene/usdvalues/VtValue.h"

namespace Zelk::SceneGraph {
using UsdValues::GfCamera;
using UsdValues::GfMatrix3d;
using UsdValues::GfMatrix4d;
using UsdValues::GfQuatd;
using UsdValues::GfQuaternion;
using UsdValues::GfRange1f;
using UsdValues::GfRange3f;
using UsdValues::GfRotation;
using UsdValues::GfVec2d;
using UsdValues::GfVec2f;
using UsdValues::GfVec2i;
using UsdValues::GfVec3d;
using UsdValues::GfVec3f;
using UsdValues::GfVec3i;
using UsdValues::GfVec4d;
using UsdValues::GfVec4f;
using UsdValues::GfVec4i;
using UsdValues::SdfAssetPath;
using UsdValues::SdfPath;
using UsdValues::SdfValueTypeName;
using UsdValues::TfToken;
using UsdValues::TfType;
using UsdValues::UsdTimeCode;
using UsdValues::VtArray;
using UsdValues::VtValue;
} // namespace Zelk::SceneGraph
