// The standard material's depth pre-pass: only depth is written; cut-out fragments are dropped,
// and semi-transparent ones survive stochastically with their opacity.
#include "include/settings.h"
#include "include/material/ostrell_standard_material_func.h"
#include "rasterizer/include/rasterizer_bindings.h"
#include "rasterizer/include/rasterizer_oqm_opacity.h"

layout(location = 0) in vec3 in_world_position;
layout(location = 1) in vec3 in_world_normal;
layout(location = 2) in vec4 in_world_tangent;
layout(location = 3) in vec2 in_uv;

void main()
{
    OstrellStandardMaterial material = standardMaterials[draw.materialIndex];
    float opacity = MATERIAL_SCALAR(material, MATERIAL_TEXTURE_OPACITY, 0, material.opacity.r, in_uv);
    if (!oqmKeepFragment(material.flags.x, opacity, material.opacity.a))
        discard;
#if Z_PREPASS_OPTION
    if (opacity < 1.0 && !oqmStochasticKeep(opacity, uvec2(gl_FragCoord.xy), scene.frame.x))
        discard;
#endif
}
