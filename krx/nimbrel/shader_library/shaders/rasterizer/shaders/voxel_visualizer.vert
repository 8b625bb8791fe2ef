// The voxel grid's box drawn as 36 vertices, for voxel_visualizer.frag to march from its faces.
#include "include/scene_bindings.h"
#include "rasterizer/include/unit_cube.h"

layout(location = 0) out vec3 out_world_position;

void main()
{
    vec3 lo = scene.voxelBounds.minimum.xyz;
    vec3 world = lo + unitCubeVertex(uint(gl_VertexIndex)) * (scene.voxelBounds.maximum.xyz - lo);
    out_world_position = world;
    gl_Position = scene.camera.worldToClip * vec4(world, 1.0);
}
