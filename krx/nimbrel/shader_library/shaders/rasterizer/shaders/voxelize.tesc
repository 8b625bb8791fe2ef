// Voxelisation with tessellation: each patch is cut so that its edges span about one voxel
// cell, so large triangles leave no gaps between the cells they cross.
#include "rasterizer/include/rasterizer_voxel_helpers.h"

layout(vertices = 3) out;

layout(location = 0) in vec3 in_world_position[];
layout(location = 1) in vec3 in_world_normal[];
layout(location = 2) in vec4 in_albedo[];
layout(location = 0) out vec3 out_world_position[];
layout(location = 1) out vec3 out_world_normal[];
layout(location = 2) out vec4 out_albedo[];

void main()
{
    out_world_position[gl_InvocationID] = in_world_position[gl_InvocationID];
    out_world_normal[gl_InvocationID] = in_world_normal[gl_InvocationID];
    out_albedo[gl_InvocationID] = in_albedo[gl_InvocationID];
    if (gl_InvocationID == 0) {
        // The triangle's size on the grid decides the subdivision: cells per longest edge.
        vec3 extent = scene.voxelBounds.maximum.xyz - scene.voxelBounds.minimum.xyz;
        float cell = max(max(extent.x, extent.y), extent.z) / float(voxelResolution());
        vec3 e0 = in_world_position[1] - in_world_position[0];
        vec3 e1 = in_world_position[2] - in_world_position[0];
        vec3 e2 = in_world_position[2] - in_world_position[1];
        float level = clamp(max(length(e0), max(length(e1), length(e2))) / max(cell, 1e-6), 1.0, 64.0);
        gl_TessLevelOuter[0] = level;
        gl_TessLevelOuter[1] = level;
        gl_TessLevelOuter[2] = level;
        gl_TessLevelInner[0] = level;
    }
}
