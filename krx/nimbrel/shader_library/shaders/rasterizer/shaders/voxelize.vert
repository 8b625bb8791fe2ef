// Voxelisation of scene geometry: each vertex projected onto the voxel grid's plane of its
// normal's dominant axis, with its world position and lit albedo for the fragment stage.
#include "include/math.h"
#include "include/scene_bindings.h"
#include "rasterizer/include/rasterizer_bindings.h"
#include "rasterizer/include/rasterizer_voxel_helpers.h"

layout(location = 0) out vec3 out_world_position;
layout(location = 1) out vec3 out_world_normal;
layout(location = 2) out vec4 out_albedo;

void main()
{
    Vertex v = vertices[indices[draw.firstIndex + uint(gl_VertexIndex)] + draw.vertexOffset];
    vec3 world = transformPoint(draw.objectToWorld, vertexPosition(v));
    vec3 normal = transformNormal(draw.objectToWorld, vertexNormal(v));
    out_world_position = world;
    out_world_normal = normal;
    out_albedo = vec4(standardMaterials[draw.materialIndex].baseColor.rgb, 1.0);
    gl_Position = voxelProjection(voxelGridUvw(world), voxelDominantAxis(normal));
}
