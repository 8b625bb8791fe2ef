// Screen-space subsurface scattering of a MaterialX surface: the blurred diffuse irradiance
// tinted by its subsurface colour and weight.
#include "common/interop_types/mx_material.h"
#include "include/framebuffer.h"
#include "include/scene_bindings.h"
#include "rasterizer/include/rasterizer_subsurface_scattering.h"

layout(location = 0) in vec3 in_world_position;
layout(location = 1) in vec3 in_world_normal;
layout(location = 2) in vec4 in_world_tangent;
layout(location = 3) in vec2 in_uv;

void main()
{
    MxMaterial material = mxMaterials[draw.materialIndex];
    if (material.subsurface.a <= 0.0)
        discard;
    float distance = length(scene.camera.position.xyz - in_world_position);
    float pixelsPerUnit = scene.camera.viewport.y / max(2.0 * tan(0.5 * scene.camera.lens.x) * distance, 1e-4);
    vec3 scattered = subsurfaceScatter(gl_FragCoord.xy, material.subsurfaceRadius.rgb * material.subsurfaceRadius.a,
                                       pixelsPerUnit);
    writeAovs(Aovs(vec4(scattered * material.subsurface.rgb * material.subsurface.a, 1.0), vec4(0.0), vec4(0.0), vec4(0.0)));
}
