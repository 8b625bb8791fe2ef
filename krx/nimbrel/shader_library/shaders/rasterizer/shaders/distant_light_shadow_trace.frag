// The first sun light's visibility per pixel, by one ray query from the depth buffer's point
// towards a direction in the sun's cone (blue noise per pixel); 1 where nothing lies in the way,
// 0 where something does, and 1 for the background. distant_light_shadow_filter smooths it.
#include "include/light/sun_light_func.h"
#include "include/scene_bindings.h"
#include "include/random_func.h"
#include "rasterizer/include/rasterizer_bindings.h"
#include "rasterizer/include/rasterizer_shadow_ray_tracing.h"

layout(location = 0) in vec2 out_uv;
layout(location = 0) out vec4 out_visibility;

void main()
{
    float depth = texelFetch(sceneDepth, ivec2(gl_FragCoord.xy), 0).r;
    bool reversed = (scene.camera.projection.y & CAMERA_FLAG_REVERSED_DEPTH) != 0u;
    if (scene.lightCounts.w == 0u || depth == (reversed ? 0.0 : 1.0)) {
        out_visibility = vec4(1.0);
        return;
    }
    vec4 world = scene.camera.clipToWorld * vec4(out_uv.x * 2.0 - 1.0, 1.0 - out_uv.y * 2.0, depth, 1.0);
    vec3 position = world.xyz / world.w;
    RandomState random = randomInit(uvec2(gl_FragCoord.xy), scene.frame.x, 0u);
    LightSample light = sampleSunLight(sunLights[0], randomNext2(random));
    // The reconstructed point has no normal: start along the light direction, by a step that
    // grows with the distance to the camera.
    float step = 1e-3 * max(length(position - scene.camera.position.xyz), 1.0);
    ShadowRay ray = ShadowRay(position + light.direction * step, light.direction, 0.0, 1e30);
    float visible = traceShadowRay(ray);
    out_visibility = vec4(visible, visible, visible, 1.0);
}
