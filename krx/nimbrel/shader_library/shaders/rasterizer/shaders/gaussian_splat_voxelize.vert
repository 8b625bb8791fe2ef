// Gaussian splats into the voxel grid: a square of two standard deviations of the largest
// scale around each centre, laid on the grid's XY plane.
#include "include/math.h"
#include "rasterizer/include/point_cloud_bindings.h"
#include "rasterizer/include/rasterizer_voxel_helpers.h"

layout(location = 0) out vec3 out_world_position;
layout(location = 1) out vec4 out_color;
layout(location = 2) out vec2 out_corner;

void main()
{
    SplatRecord splat = splats[uint(gl_VertexIndex) / 6u];
    vec3 center = transformPoint(draw.objectToWorld, splat.positionAndOpacity.xyz);
    float radius = 2.0 * max(splat.scale.x, max(splat.scale.y, splat.scale.z));
    vec2 corner = quadCorner(uint(gl_VertexIndex));
    vec3 world = center + radius * vec3(corner, 0.0);
    out_world_position = world;
    out_color = vec4(splat.color.rgb, splat.positionAndOpacity.w);
    out_corner = corner * 2.0; // in standard deviations
    gl_Position = voxelProjection(voxelGridUvw(world), 2u);
}
