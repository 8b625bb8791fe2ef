// After the splats: their accumulated colour composited over the frame and their depth written
// where they are nearly opaque; with REFLECTIVE_GSPLAT_OPTION the environment's reflection in
// the view direction is added where splats cover the pixel.
#include "include/settings.h"
#include "include/descriptor_sets.h"
#include "include/scene_bindings.h"
#include "include/texture_func.h"
#include "include/light/env_light_func.h"

// The splats' premultiplied colour and their alpha-weighted depth (motion target).
layout(set = PASS_SET, binding = 9) uniform sampler2D splatColor;
layout(set = PASS_SET, binding = 10) uniform sampler2D splatDepth;

#if REFLECTIVE_GSPLAT_OPTION
layout(location = 0) in vec2 out_uv;
#endif
layout(location = 0) out vec4 out_color;

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec4 color = texelFetch(splatColor, pixel, 0);
    if (color.a <= 0.0)
        discard;
    vec4 depth = texelFetch(splatDepth, pixel, 0);
    gl_FragDepth = color.a > 0.5 ? depth.z / max(depth.w, 1e-6) : 0.0;
#if REFLECTIVE_GSPLAT_OPTION
    vec4 clip = vec4(out_uv.x * 2.0 - 1.0, 1.0 - out_uv.y * 2.0, 0.0, 1.0);
    vec4 far = scene.camera.clipToWorld * clip;
    vec3 direction = normalize(far.xyz / far.w - scene.camera.position.xyz);
    EnvLight light = scene.envLight;
    if (light.image.w != 0u) {
        vec3 radiance = sampleSceneTexture(light.image.x, equirectangularUv(envLightDirectionToImage(light, direction))).rgb;
        color.rgb += 0.04 * radiance * light.tintAndScale.rgb * light.tintAndScale.a * color.a;
    }
#endif
    out_color = color;
}
