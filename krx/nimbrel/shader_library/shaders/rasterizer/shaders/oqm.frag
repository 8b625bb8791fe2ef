// The standard material's shading: textures read, the layered BSDF under every scene light,
// ambient and emission, written as the frame's AOVs; with OIT_OPTION the fragment goes to the
// per-pixel lists instead, with ALPHA_BLEND_OPTION it is written premultiplied for blending.
#include "include/settings.h"
#include "include/material/ostrell_standard_material_func.h"
#include "rasterizer/include/aovs.h"
#include "rasterizer/include/diagnostic_modes.h"
#include "rasterizer/include/oit_utils.h"
#include "rasterizer/include/rasterizer_direct_lighting.h"
#include "rasterizer/include/rasterizer_oqm_opacity.h"
#include "rasterizer/include/rasterizer_oqm_shading_point.h"
#include "include/random_func.h"

layout(location = 0) in vec3 in_world_position;
layout(location = 1) in vec3 in_world_normal;
layout(location = 2) in vec4 in_world_tangent;
layout(location = 3) in vec2 in_uv;

OqmBsdf bsdf;
vec3 toViewer;

vec3 evaluateOqm(vec3 toLight) { return oqmBsdfEvaluateCos(bsdf, toViewer, toLight); }

void main()
{
    OstrellStandardMaterial material = standardMaterials[draw.materialIndex];
    ShadingPoint point = rasterizerShadingPoint(in_world_position, in_world_normal, in_world_tangent, in_uv);
    OstrellStandardInputs inputs = readOstrellStandard(material, in_uv, point.frame);
    if (debugSettings.overrideRoughness != 0u)
        inputs.roughness = debugSettings.roughnessOverride;
    if (!oqmKeepFragment(material.flags.x, inputs.opacity, material.opacity.a))
        discard;
    bsdf = ostrellStandardBsdf(material, inputs, point);
    toViewer = point.toViewer;

    RandomState random = randomInit(uvec2(gl_FragCoord.xy), scene.frame.x, 0u);
    vec3 direct;
    ACCUMULATE_DIRECT_LIGHT(point, evaluateOqm, randomNext2(random), gl_FragCoord.xy, direct);
    MaterialSample shading = ostrellStandardMaterialSample(material, inputs);
    vec3 radiance = direct + ambientLight(oqmAggregateAlbedo(bsdf.lobe, max(dot(bsdf.frame.normal, toViewer), 0.0))) +
                     shading.emission;

    float opacity = (ALPHA_BLEND_OPTION != 0 || OIT_OPTION != 0) ? clamp(inputs.opacity, 0.0, 1.0) : 1.0;
    vec4 color = vec4(radiance * opacity, opacity);
    vec4 diagnostic = diagnosticColor(debugSettings.diagnosticMode, bsdf.frame.normal, shading.albedo.diffuse,
                                      inputs.roughness, in_uv, draw.materialIndex);
    if (diagnostic.a >= 0.0)
        color = diagnostic;
#if OIT_OPTION
    oitAppend(ivec2(gl_FragCoord.xy), color, gl_FragCoord.z);
    color = vec4(0.0);
#endif
    writeAovs(rasterizerAovs(color, bsdf.frame.normal, inputs.roughness, draw.materialIndex, shading.albedo.diffuse,
                             rasterizerMotion(), gl_FragCoord.z));
}
