// Scene geometry in a sun's shadow map: the draw's vertex projected by the light's matrix; the
// draw flags carry the shadow map's layer in bits 8 to 15.
#include "include/math.h"
#include "include/scene_bindings.h"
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
    out_world_tangent = vertexTangent(v);
    out_uv = vertexUv(v);
    uint layer = min((draw.drawFlags >> 8) & 0xFFu, SCENE_MAX_SHADOW_MAPS - 1u);
    gl_Position = scene.sunShadowWorldToClip[layer] * vec4(world, 1.0);
}
