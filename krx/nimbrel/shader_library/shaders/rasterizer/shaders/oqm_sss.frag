// The standard material's screen-space subsurface scattering: the blurred diffuse irradiance
// of the pixel's neighbourhood, tinted by the subsurface colour and weighted by its weight.
#include "include/material/ostrell_standard_material_func.h"
#include "rasterizer/include/rasterizer_subsurface_scattering.h"
#include "include/framebuffer.h"

layout(location = 0) in vec3 in_world_position;
layout(location = 1) in vec3 in_world_normal;
layout(location = 2) in vec4 in_world_tangent;
layout(location = 3) in vec2 in_uv;

void main()
{
    OstrellStandardMaterial material = standardMaterials[draw.materialIndex];
    float weight = material.subsurfaceColor.a;
    if ((material.flags.x & MATERIAL_FLAG_SUBSURFACE) == 0u || weight <= 0.0)
        discard;
    // World units to pixels at the fragment's distance.
    float distance = length(scene.camera.position.xyz - in_world_position);
    float pixelsPerUnit = scene.camera.viewport.y / max(2.0 * tan(0.5 * scene.camera.lens.x) * distance, 1e-4);
    vec3 radius = material.subsurfaceRadius.rgb * material.subsurfaceRadius.a;
    vec3 scattered = subsurfaceScatter(gl_FragCoord.xy, radius, pixelsPerUnit);
    writeAovs(Aovs(vec4(scattered * material.subsurfaceColor.rgb * weight, 1.0), vec4(0.0), vec4(0.0), vec4(0.0)));
}
