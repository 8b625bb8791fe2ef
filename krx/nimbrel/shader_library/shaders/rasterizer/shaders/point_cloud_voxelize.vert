// Point clouds into the voxel grid: each point's square laid on the grid's XY plane around the
// point's cell, for voxelize.frag.
#include "include/math.h"
#include "rasterizer/include/point_cloud_bindings.h"
#include "rasterizer/include/rasterizer_voxel_helpers.h"

layout(location = 0) out vec3 out_world_position;
layout(location = 1) out vec3 out_world_normal;
layout(location = 2) out vec4 out_albedo;

void main()
{
    PointRecord point = points[uint(gl_VertexIndex) / 6u];
    vec3 center = transformPoint(draw.objectToWorld, point.positionAndRadius.xyz);
    vec2 corner = quadCorner(uint(gl_VertexIndex));
    vec3 world = center + point.positionAndRadius.w * vec3(corner, 0.0);
    out_world_position = world;
    out_world_normal = vec3(0.0, 0.0, 1.0);
    out_albedo = point.color;
    gl_Position = voxelProjection(voxelGridUvw(world), 2u);
}
