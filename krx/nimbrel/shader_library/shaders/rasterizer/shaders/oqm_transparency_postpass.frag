// After the transparent passes: the depth, normal and albedo of transparent surfaces that are
// mostly opaque (opacity of one half or more), so later passes see them.
#include "include/material/ostrell_standard_material_func.h"
#include "rasterizer/include/aovs.h"
#include "rasterizer/include/rasterizer_bindings.h"
#include "rasterizer/include/rasterizer_oqm_shading_point.h"

layout(location = 0) in vec3 in_world_position;
layout(location = 1) in vec3 in_world_normal;
layout(location = 2) in vec4 in_world_tangent;
layout(location = 3) in vec2 in_uv;

void main()
{
    OstrellStandardMaterial material = standardMaterials[draw.materialIndex];
    ShadingPoint point = rasterizerShadingPoint(in_world_position, in_world_normal, in_world_tangent, in_uv);
    OstrellStandardInputs inputs = readOstrellStandard(material, in_uv, point.frame);
    if (inputs.opacity < 0.5)
        discard;
    MaterialSample shading = ostrellStandardMaterialSample(material, inputs);
    out_color = vec4(0.0);
    out_normal = packNormalAov(inputs.shadingNormal, inputs.roughness, draw.materialIndex);
    out_albedo = vec4(shading.albedo.diffuse, 1.0);
    out_motion = vec4(rasterizerMotion(), gl_FragCoord.z, 1.0);
}
