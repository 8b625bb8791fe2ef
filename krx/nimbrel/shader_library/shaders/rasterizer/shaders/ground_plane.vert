// The ground plane: a square of two triangles at the plane's height, centred under the camera,
// as large as the plane's fade radius (1000 units without one), clockwise seen from above (the
// pipelines' default front face).
#include "include/scene_bindings.h"

layout(location = 0) out vec3 out_world_position;

vec3 groundPlaneVertex(uint index)
{
    const vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, -1.0),
                                    vec2(1.0, 1.0));
    float radius = scene.groundPlane.w > 0.0 ? scene.groundPlane.w : 1000.0;
    vec2 xz = scene.camera.position.xz + corners[index % 6u] * radius;
    return vec3(xz.x, scene.groundPlane.x, xz.y);
}

void main()
{
    vec3 world = groundPlaneVertex(uint(gl_VertexIndex));
    out_world_position = world;
    gl_Position = scene.camera.worldToClip * vec4(world, 1.0);
}
