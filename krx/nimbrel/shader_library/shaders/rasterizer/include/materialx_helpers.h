// The MaterialX standard surface on the rasterizer: its record read and turned into the generic lobes.
#ifndef RASTERIZER_MATERIALX_HELPERS_H
#define RASTERIZER_MATERIALX_HELPERS_H

#include "common/interop_types/mx_material.h"
#include "include/bsdf/generic_aggregate_lobe.h"
#include "include/texture_func.h"

// Splits a material record into specular, diffuse, transmission and coat terms, taking metalness
// out first and transmission second. The textured base colour also goes back to the caller through
// baseColor.
GenericAggregateLobe mxSurfaceLobe(MxMaterial material, vec2 uv, out vec3 baseColor)
{
    baseColor = material.base.rgb * material.base.a *
                sampleMaterialTexture(material.baseColorTexture, uv, vec4(1.0)).rgb;
    float metalness = clamp(material.specularParams.z, 0.0, 1.0);
    float roughness = clamp(material.specularParams.x, 0.0, 1.0);
    float ior = max(material.specularParams.y, 1.0001);
    // Reflectance at normal incidence: ior 1.5 gives (0.5 / 2.5)^2 = 0.04.
    float f0 = sqr((ior - 1.0) / (ior + 1.0));
    vec3 specularF0 = mix(vec3(f0) * material.specular.rgb * material.specular.a, baseColor, metalness);
    // The transmission amount sits in coatParams.z, and metalness 1 cancels it.
    float transmission = material.coatParams.z * (1.0 - metalness);
    GenericAggregateLobe lobe;
    lobe.specular = makeGenericMicrofacetLobe(roughness, ior, specularF0, mix(vec3(material.specular.a), vec3(1.0), metalness),
                                              transmission);
    // With metalness 0.5 and a stored transmission of 0.4, transmission is 0.2 and diffuse keeps
    // 0.5 * 0.8 = 0.4 of the base colour.
    lobe.diffuseColor = baseColor * (1.0 - metalness) * (1.0 - transmission);
    lobe.diffuseRoughness = 0.0;
    lobe.transmissionColor = baseColor;
    float coatIor = max(material.coatParams.y, 1.0001);
    lobe.coat = GenericCoat(material.coat.a, material.coat.rgb, material.coatParams.x, sqr((coatIor - 1.0) / (coatIor + 1.0)));
    return lobe;
}

#endif
