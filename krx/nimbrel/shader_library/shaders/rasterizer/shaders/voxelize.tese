// Voxelisation with tessellation: the patch point projected onto the voxel grid as voxelize.vert does.
#include "rasterizer/include/rasterizer_voxel_helpers.h"

// cw: under Vulkan's upper-left domain origin the generated triangles keep the patch's winding.
layout(triangles, equal_spacing, cw) in;

layout(location = 0) in vec3 in_world_position[];
layout(location = 1) in vec3 in_world_normal[];
layout(location = 2) in vec4 in_albedo[];
layout(location = 0) out vec3 out_world_position;
layout(location = 1) out vec3 out_world_normal;
layout(location = 2) out vec4 out_albedo;

void main()
{
    vec3 b = gl_TessCoord;
    vec3 world = b.x * in_world_position[0] + b.y * in_world_position[1] + b.z * in_world_position[2];
    vec3 normal = normalize(b.x * in_world_normal[0] + b.y * in_world_normal[1] + b.z * in_world_normal[2]);
    out_world_position = world;
    out_world_normal = normal;
    out_albedo = b.x * in_albedo[0] + b.y * in_albedo[1] + b.z * in_albedo[2];
    gl_Position = voxelProjection(voxelGridUvw(world), voxelDominantAxis(normal));
}
