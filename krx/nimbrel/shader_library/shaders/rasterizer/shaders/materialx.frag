// A MaterialX standard surface on scene geometry: the generic layered lobes under every scene
// light, ambient and emission, written as the frame's AOVs (OIT and alpha blending as oqm.frag).
#include "include/settings.h"
#include "include/random_func.h"
#include "rasterizer/include/aovs.h"
#include "rasterizer/include/materialx_helpers.h"
#include "rasterizer/include/oit_utils.h"
#include "rasterizer/include/rasterizer_direct_lighting.h"
#include "rasterizer/include/rasterizer_oqm_shading_point.h"

layout(location = 0) in vec3 in_world_position;
layout(location = 1) in vec3 in_world_normal;
layout(location = 2) in vec4 in_world_tangent;
layout(location = 3) in vec2 in_uv;

GenericAggregateLobe lobe;
Basis frame;
vec3 toViewer;

vec3 evaluateMx(vec3 toLight)
{
    vec3 wi = toLocal(frame, toLight);
    return genericAggregateEvaluate(lobe, toLocal(frame, toViewer), wi) * abs(wi.z);
}

void main()
{
    MxMaterial material = mxMaterials[draw.materialIndex];
    ShadingPoint point = rasterizerShadingPoint(in_world_position, in_world_normal, in_world_tangent, in_uv);
    vec3 baseColor;
    lobe = mxSurfaceLobe(material, in_uv, baseColor);
    frame = point.frame;
    toViewer = point.toViewer;
    float opacity = clamp(material.coatParams.w, 0.0, 1.0);
    if (opacity <= 0.0)
        discard;
    RandomState random = randomInit(uvec2(gl_FragCoord.xy), scene.frame.x, 0u);
    vec3 direct;
    ACCUMULATE_DIRECT_LIGHT(point, evaluateMx, randomNext2(random), gl_FragCoord.xy, direct);
    vec3 specularAlbedo = microfacetAlbedo(lobe.specular, max(dot(frame.normal, toViewer), 0.0));
    vec3 radiance = direct + ambientLight(specularAlbedo + (1.0 - specularAlbedo) * lobe.diffuseColor) +
                    material.emission.rgb * material.emission.a;
    if (ALPHA_BLEND_OPTION == 0 && OIT_OPTION == 0)
        opacity = 1.0;
    vec4 color = vec4(radiance * opacity, opacity);
#if OIT_OPTION
    oitAppend(ivec2(gl_FragCoord.xy), color, gl_FragCoord.z);
    color = vec4(0.0);
#endif
    writeAovs(rasterizerAovs(color, frame.normal, lobe.specular.roughness, draw.materialIndex, baseColor,
                             rasterizerMotion(), gl_FragCoord.z));
}
