// The standard material at a shading point: its textures read, its BSDF made, its light summed.
#ifndef OSTRELL_STANDARD_MATERIAL_FUNC_H
#define OSTRELL_STANDARD_MATERIAL_FUNC_H

#include "include/bsdf/oqm_bsdf.h"
#include "include/material.h"
#include "include/material_macros.h"
#include "include/normal.h"
#include "include/texture_func.h"

// Turns a material record and texture coordinates into shading values, then into either of two
// results. readOstrellStandard has to run first, because the other two functions take what it
// returns. One of them makes the diffuse and specular split, the other the full BSDF, so both
// start from the same base colour, roughness and metalness.
struct OstrellStandardInputs {
    vec3 baseColor;
    float roughness;
    float metalness;
    vec3 emission;
    float opacity;
    vec3 shadingNormal;
};

OstrellStandardInputs readOstrellStandard(OstrellStandardMaterial material, vec2 uv, Basis frame)
{
    OstrellStandardInputs inputs;
    inputs.baseColor = MATERIAL_COLOR(material, MATERIAL_TEXTURE_BASE_COLOR, material.baseColor.rgb, uv);
    // Roughness reads channel 1 and metalness channel 2, so one packed texture can serve both
    // slots.
    inputs.roughness = clamp(MATERIAL_SCALAR(material, MATERIAL_TEXTURE_ROUGHNESS, 1, material.specularParams.x, uv), 0.0, 1.0);
    inputs.metalness = clamp(MATERIAL_SCALAR(material, MATERIAL_TEXTURE_METALNESS, 2, material.specularParams.w, uv), 0.0, 1.0);
    inputs.emission = MATERIAL_COLOR(material, MATERIAL_TEXTURE_EMISSION, material.emissionColor.rgb, uv) *
                      material.emissionColor.a;
    inputs.opacity = MATERIAL_SCALAR(material, MATERIAL_TEXTURE_OPACITY, 0, material.opacity.r, uv);
    MaterialTexture normalMap = material.textures[MATERIAL_TEXTURE_NORMAL];
    // Without a normal map the frame's normal is used, which a flat texel (0.5, 0.5, 1) would also
    // give, as it decodes to (0, 0, 1).
    inputs.shadingNormal = isValidTexture(normalMap.indexAndSet.x)
                               ? applyNormalMap(frame, sampleMaterialTexture(normalMap, uv, vec4(0.5, 0.5, 1.0, 1.0)).xyz, 1.0)
                               : frame.normal;
    return inputs;
}

MaterialSample ostrellStandardMaterialSample(OstrellStandardMaterial material, OstrellStandardInputs inputs)
{
    // The floor on the index of refraction keeps the dielectric reflectance just above 0; an index
    // of 1.5 gives 0.04.
    return MaterialSample(inputs.emission, inputs.opacity,
                          diffuseSpecularFromMetalness(inputs.baseColor, inputs.metalness,
                                                       f0FromIor(max(material.specularParams.z, 1.0001))),
                          inputs.roughness, MATERIAL_KIND_OSTRELL_STANDARD);
}

OqmBsdf ostrellStandardBsdf(OstrellStandardMaterial material, OstrellStandardInputs inputs, ShadingPoint point)
{
    Basis frame = basisFromNormalTangent(inputs.shadingNormal, point.frame.tangent);
    return makeOqmBsdf(material, frame, inputs.baseColor, inputs.roughness, inputs.metalness, inputs.emission,
                       dot(inputs.shadingNormal, point.toViewer));
}

#endif
