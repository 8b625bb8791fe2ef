// The standard material's vertex stage: the draw's vertex pulled from the scene's buffers and
// moved to world space.
#include "include/scene_bindings.h"
#include "include/math.h"
#include "rasterizer/include/rasterizer_bindings.h"

layout(location = 0) out vec3 out_world_position;
layout(location = 1) out vec3 out_world_normal;
layout(location = 2) out vec4 out_world_tangent;
layout(location = 3) out vec2 out_uv;

void main()
{
    Vertex v = vertices[indices[draw.firstIndex + uint(gl_VertexIndex)] + draw.vertexOffset];
    vec3 world = transformPoint(draw.objectToWorld, vertexPosition(v));
    out_world_position = world;
    out_world_normal = transformNormal(draw.objectToWorld, vertexNormal(v));
    out_world_tangent = vec4(normalize(transformVector(draw.objectToWorld, vertexTangent(v).xyz + vec3(1e-8))), v.tangent.w);
    out_uv = vertexUv(v);
    gl_Position = scene.camera.worldToClip * vec4(world, 1.0);
}
