// The standard material's tessellation evaluation: the patch point interpolated and displaced.
#include "rasterizer/include/rasterizer_oqm_displacement_utils.h"
#include "rasterizer/include/rasterizer_bindings.h"

// cw: under Vulkan's upper-left domain origin the generated triangles keep the patch's winding.
layout(triangles, fractional_odd_spacing, cw) in;

layout(location = 0) in vec3 in_world_position[];
layout(location = 1) in vec3 in_world_normal[];
layout(location = 2) in vec4 in_world_tangent[];
layout(location = 3) in vec2 in_uv[];
layout(location = 0) out vec3 out_world_position;
layout(location = 1) out vec3 out_world_normal;
layout(location = 2) out vec4 out_world_tangent;
layout(location = 3) out vec2 out_uv;

void main()
{
    vec3 b = gl_TessCoord;
    vec3 position = b.x * in_world_position[0] + b.y * in_world_position[1] + b.z * in_world_position[2];
    vec3 normal = normalize(b.x * in_world_normal[0] + b.y * in_world_normal[1] + b.z * in_world_normal[2]);
    vec2 uv = b.x * in_uv[0] + b.y * in_uv[1] + b.z * in_uv[2];
    position = displacedPosition(standardMaterials[draw.materialIndex], position, normal, uv);
    out_world_position = position;
    out_world_normal = normal;
    out_world_tangent = b.x * in_world_tangent[0] + b.y * in_world_tangent[1] + b.z * in_world_tangent[2];
    out_uv = uv;
    gl_Position = scene.camera.worldToClip * vec4(position, 1.0);
}
