/*
 * Fills the fixed token sets and defines the global holders through which they are reached.
 * Loading the program builds no set: the first access through a holder runs that set's
 * constructor, which makes each token from its text and then copies them all into allTokens. After
 * that the set is only read.
 */
#include "scene/usd/SceneTokens.h"

namespace Zelk::SceneGraph {

// Threads that race for the first access can each run this constructor, and all but one result is
// deleted, so it must do nothing that may not happen twice. The two OstrellStandardMaterial names
// are separate tokens; a comparison with one does not match the other.
SceneGraphTokensType::SceneGraphTokensType()
    : OstrellStandardMaterial("OstrellStandardMaterial", TfToken::Immortal{}),
      OstrellStandardMaterial_4_0("OstrellStandardMaterial_4_0", TfToken::Immortal{}),
      bgr("bgr", TfToken::Immortal{}),
      bgra("bgra", TfToken::Immortal{}),
      bitangentPrimvarName("bitangentPrimvarName", TfToken::Immortal{}),
      bitangents("bitangents", TfToken::Immortal{}),
      Camera("Camera", TfToken::Immortal{}),
      fallback("fallback", TfToken::Immortal{}),
      file("file", TfToken::Immortal{}),
      frame_stPrimvarName("frame_stPrimvarName", TfToken::Immortal{}),
      Mesh("Mesh", TfToken::Immortal{}),
      PointInstancer("PointInstancer", TfToken::Immortal{}),
      r("r", TfToken::Immortal{}),
      result("result", TfToken::Immortal{}),
      rgb("rgb", TfToken::Immortal{}),
      rgba("rgba", TfToken::Immortal{}),
      shader("shader", TfToken::Immortal{}),
      sourceColorSpace("sourceColorSpace", TfToken::Immortal{}),
      st("st", TfToken::Immortal{}),
      tangentPrimvarName("tangentPrimvarName", TfToken::Immortal{}),
      tangents("tangents", TfToken::Immortal{}),
      uv("uv", TfToken::Immortal{}),
      UVMap("UVMap", TfToken::Immortal{}),
      varname("varname", TfToken::Immortal{}),
      yUp("yUp", TfToken::Immortal{})
{
    // Filled in the body, when all the token members exist. The list is kept by hand: a new token
    // needs its member in the header, its text in the initialisers and its entry here. One left
    // out here still works by name but is missed by code that walks allTokens.
    allTokens = {OstrellStandardMaterial, OstrellStandardMaterial_4_0, bgr, bgra, bitangentPrimvarName, bitangents, Camera, fallback, file, frame_stPrimvarName, Mesh, PointInstancer, r, result, rgb, rgba, shader, sourceColorSpace, st, tangentPrimvarName, tangents, uv, UVMap, varname, yUp};
}

// The texts metallic, normal, opacity and roughness also occur in the preview surface set, so such
// a token alone does not tell which material model it belongs to. Case counts: IOR here and ior
// there are different names.
StandardMaterialInputTokensType::StandardMaterialInputTokensType()
    : absorptionColor("absorptionColor", TfToken::Immortal{}),
      absorptionDistance("absorptionDistance", TfToken::Immortal{}),
      ambientOcclusion("ambientOcclusion", TfToken::Immortal{}),
      anisotropyAngle("anisotropyAngle", TfToken::Immortal{}),
      anisotropyLevel("anisotropyLevel", TfToken::Immortal{}),
      baseColor("baseColor", TfToken::Immortal{}),
      coatColor("coatColor", TfToken::Immortal{}),
      coatIOR("coatIOR", TfToken::Immortal{}),
      coatNormal("coatNormal", TfToken::Immortal{}),
      coatNormalScale("coatNormalScale", TfToken::Immortal{}),
      coatOpacity("coatOpacity", TfToken::Immortal{}),
      coatRoughness("coatRoughness", TfToken::Immortal{}),
      coatSpecularLevel("coatSpecularLevel", TfToken::Immortal{}),
      combineNormalAndHeight("combineNormalAndHeight", TfToken::Immortal{}),
      dispersion("dispersion", TfToken::Immortal{}),
      emissive("emissive", TfToken::Immortal{}),
      emissiveIntensity("emissiveIntensity", TfToken::Immortal{}),
      height("height", TfToken::Immortal{}),
      heightLevel("heightLevel", TfToken::Immortal{}),
      heightScale("heightScale", TfToken::Immortal{}),
      IOR("IOR", TfToken::Immortal{}),
      metallic("metallic", TfToken::Immortal{}),
      normal("normal", TfToken::Immortal{}),
      normalScale("normalScale", TfToken::Immortal{}),
      opacity("opacity", TfToken::Immortal{}),
      roughness("roughness", TfToken::Immortal{}),
      scatter("scatter", TfToken::Immortal{}),
      scatteringColor("scatteringColor", TfToken::Immortal{}),
      scatteringDistance("scatteringDistance", TfToken::Immortal{}),
      scatteringDistanceScale("scatteringDistanceScale", TfToken::Immortal{}),
      scatteringRayleigh("scatteringRayleigh", TfToken::Immortal{}),
      scatteringRedShift("scatteringRedShift", TfToken::Immortal{}),
      sheenColor("sheenColor", TfToken::Immortal{}),
      sheenOpacity("sheenOpacity", TfToken::Immortal{}),
      sheenRoughness("sheenRoughness", TfToken::Immortal{}),
      specularEdgeColor("specularEdgeColor", TfToken::Immortal{}),
      specularLevel("specularLevel", TfToken::Immortal{}),
      translucency("translucency", TfToken::Immortal{}),
      volumeThickness("volumeThickness", TfToken::Immortal{}),
      volumeThicknessScale("volumeThicknessScale", TfToken::Immortal{})
{
    // Holds copies of the members in the order of their declaration, so an index into this list
    // shifts when a token is inserted.
    allTokens = {absorptionColor, absorptionDistance, ambientOcclusion, anisotropyAngle, anisotropyLevel, baseColor, coatColor, coatIOR, coatNormal, coatNormalScale, coatOpacity, coatRoughness, coatSpecularLevel, combineNormalAndHeight, dispersion, emissive, emissiveIntensity, height, heightLevel, heightScale, IOR, metallic, normal, normalScale, opacity, roughness, scatter, scatteringColor, scatteringDistance, scatteringDistanceScale, scatteringRayleigh, scatteringRedShift, sheenColor, sheenOpacity, sheenRoughness, specularEdgeColor, specularLevel, translucency, volumeThickness, volumeThicknessScale};
}

// These are the input names of USD's UsdPreviewSurface shader, so their spelling is fixed by that
// shader; a changed text would no longer match the inputs in USD files.
PreviewSurfaceInputTokensType::PreviewSurfaceInputTokensType()
    : clearcoat("clearcoat", TfToken::Immortal{}),
      clearcoatRoughness("clearcoatRoughness", TfToken::Immortal{}),
      diffuseColor("diffuseColor", TfToken::Immortal{}),
      displacement("displacement", TfToken::Immortal{}),
      emissiveColor("emissiveColor", TfToken::Immortal{}),
      ior("ior", TfToken::Immortal{}),
      metallic("metallic", TfToken::Immortal{}),
      normal("normal", TfToken::Immortal{}),
      occlusion("occlusion", TfToken::Immortal{}),
      opacity("opacity", TfToken::Immortal{}),
      opacityThreshold("opacityThreshold", TfToken::Immortal{}),
      roughness("roughness", TfToken::Immortal{}),
      specularColor("specularColor", TfToken::Immortal{}),
      useSpecularWorkflow("useSpecularWorkflow", TfToken::Immortal{})
{
    // The same names as the initialisers above, in the same order; both must change together.
    allTokens = {clearcoat, clearcoatRoughness, diffuseColor, displacement, emissiveColor, ior, metallic, normal, occlusion, opacity, opacityThreshold, roughness, specularColor, useSpecularWorkflow};
}

// Mixes attribute names with attribute values: wrapS, wrapT, scale and bias are inputs of USD's
// texture reader, while repeat, raw and sRGB are values such inputs take. Likewise, perspective
// and orthographic are the values of a USD camera's projection.
SceneValueTokensType::SceneValueTokensType()
    : bias("bias", TfToken::Immortal{}),
      orthographic("orthographic", TfToken::Immortal{}),
      perspective("perspective", TfToken::Immortal{}),
      raw("raw", TfToken::Immortal{}),
      repeat("repeat", TfToken::Immortal{}),
      scale("scale", TfToken::Immortal{}),
      sRGB("sRGB", TfToken::Immortal{}),
      surface("surface", TfToken::Immortal{}),
      wrapS("wrapS", TfToken::Immortal{}),
      wrapT("wrapT", TfToken::Immortal{})
{
    allTokens = {bias, orthographic, perspective, raw, repeat, scale, sRGB, surface, wrapS, wrapT};
}

// constinit makes the compiler reject a holder that would need code at startup. Each begins as a
// null pointer, so static initialisers in other files can use the tokens whatever order they run
// in.
constinit const StaticTokenSet<SceneGraphTokensType> SceneGraphTokens;
// Each holder has its own pointer, so using one set does not build the others.
constinit const StaticTokenSet<StandardMaterialInputTokensType> StandardMaterialInputTokens;
constinit const StaticTokenSet<PreviewSurfaceInputTokensType> PreviewSurfaceInputTokens;
constinit const StaticTokenSet<SceneValueTokensType> SceneValueTokens;

} // namespace Zelk::SceneGraph
