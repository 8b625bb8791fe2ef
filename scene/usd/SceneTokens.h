#pragma once
// The fixed USD names the scene code compares and writes, interned once.

#include "scene/usd/StaticTokenSet.h"
#include "scene/usdvalues/UsdValues.h"

#include <vector>

namespace Zelk::SceneGraph {


// The fixed USD names the scene code compares and writes, interned once. Each set lists
// its tokens as members named after their texts, then all of them in `allTokens`.

struct SceneGraphTokensType {
    SceneGraphTokensType();
    TfToken OstrellStandardMaterial, OstrellStandardMaterial_4_0, bgr, bgra, bitangentPrimvarName, bitangents,
        Camera, fallback, file, frame_stPrimvarName, Mesh, PointInstancer, r, result, rgb, rgba, shader,
        sourceColorSpace, st, tangentPrimvarName, tangents, uv, UVMap, varname, yUp;
    std::vector<TfToken> allTokens;
};

struct StandardMaterialInputTokensType {
    StandardMaterialInputTokensType();
    TfToken absorptionColor, absorptionDistance, ambientOcclusion, anisotropyAngle, anisotropyLevel, baseColor,
        coatColor, coatIOR, coatNormal, coatNormalScale, coatOpacity, coatRoughness, coatSpecularLevel,
        combineNormalAndHeight, dispersion, emissive, emissiveIntensity, height, heightLevel, heightScale, IOR,
        metallic, normal, normalScale, opacity, roughness, scatter, scatteringColor, scatteringDistance,
        scatteringDistanceScale, scatteringRayleigh, scatteringRedShift, sheenColor, sheenOpacity, sheenRoughness,
        specularEdgeColor, specularLevel, translucency, volumeThickness, volumeThicknessScale;
    std::vector<TfToken> allTokens;
};

struct PreviewSurfaceInputTokensType {
    PreviewSurfaceInputTokensType();
    TfToken clearcoat, clearcoatRoughness, diffuseColor, displacement, emissiveColor, ior, metallic, normal,
        occlusion, opacity, opacityThreshold, roughness, specularColor, useSpecularWorkflow;
    std::vector<TfToken> allTokens;
};

// The value tokens that the material, texture and camera code share.
struct SceneValueTokensType {
    SceneValueTokensType();
    TfToken bias, orthographic, perspective, raw, repeat, scale, sRGB, surface, wrapS, wrapT;
    std::vector<TfToken> allTokens;
};

extern const StaticTokenSet<SceneGraphTokensType> SceneGraphTokens;
extern const StaticTokenSet<StandardMaterialInputTokensType> StandardMaterialInputTokens;
extern const StaticTokenSet<PreviewSurfaceInputTokensType> PreviewSurfaceInputTokens;
extern const StaticTokenSet<SceneValueTokensType> SceneValueTokens;

} // namespace Zelk::SceneGraph
