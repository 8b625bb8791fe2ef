// Point clouds: six vertices per point make a camera-facing square of the point's radius; the
// fragment stages cut it to a disk.
#include "include/math.h"
#include "include/scene_bindings.h"
#include "rasterizer/include/point_cloud_bindings.h"

layout(location = 0) out vec4 out_color;
layout(location = 1) out vec2 out_corner;
layout(location = 2) out vec3 out_world_position;

void main()
{
    PointRecord point = points[uint(gl_VertexIndex) / 6u];
    vec2 corner = quadCorner(uint(gl_VertexIndex));
    vec3 center = transformPoint(draw.objectToWorld, point.positionAndRadius.xyz);
    // The camera's right and up axes are the first two rows of the world-to-view rotation.
    mat3 view = mat3(scene.camera.worldToView);
    vec3 right = vec3(view[0][0], view[1][0], view[2][0]);
    vec3 up = vec3(view[0][1], view[1][1], view[2][1]);
    vec3 world = center + point.positionAndRadius.w * (corner.x * right + corner.y * up);
    out_color = point.color;
    out_corner = corner;
    out_world_position = world;
    gl_Position = scene.camera.worldToClip * vec4(world, 1.0);
}
