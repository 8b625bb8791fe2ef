// The ground plane in a sun's shadow map: its square projected by the light's matrix; the push
// constants' draw flags carry the shadow map's layer in bits 8 to 15.
#include "include/settings.h"
#include "include/scene_bindings.h"
#include "rasterizer/include/rasterizer_bindings.h"

void main()
{
    const vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, -1.0),
                                    vec2(1.0, 1.0));
    float radius = scene.groundPlane.w > 0.0 ? scene.groundPlane.w : 1000.0;
    vec2 xz = scene.camera.position.xz + corners[uint(gl_VertexIndex) % 6u] * radius;
    uint layer = min((draw.drawFlags >> 8) & 0xFFu, SCENE_MAX_SHADOW_MAPS - 1u);
    gl_Position = scene.sunShadowWorldToClip[layer] * vec4(xz.x, scene.groundPlane.x, xz.y, 1.0);
}
