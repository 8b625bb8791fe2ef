// The scene composite: transparency T (the pixel's OIT list, front to back) over the frame F
// over the background B, all premultiplied, then scaled by the exposure:
//   rgb = exposure * (T.rgb + (1 - T.a) * (F.rgb + (1 - F.a) * B.rgb * B.a))
//   a   = 1 - (1 - T.a) * (1 - F.a) * (1 - B.a)
#include "common/blending_operations.h"
#include "include/background_info_func.h"
#include "include/light/env_light_func.h"
#include "include/scene_bindings.h"
#include "include/texture_func.h"
#include "rasterizer/include/oit_utils.h"
#include "vumo/include/composite_params_binding.h"

layout(location = 0) in vec2 out_uv;
layout(location = 0) out vec4 out_color;

vec3 environmentRadiance(vec3 direction)
{
    EnvLight light = scene.envLight;
    if (light.image.w == 0u)
        return vec3(0.0);
    vec2 uv = equirectangularUv(envLightDirectionToImage(light, direction));
    return sampleSceneTexture(light.image.x, uv).rgb * light.tintAndScale.rgb * light.tintAndScale.a;
}

vec3 backgroundTexture(uint index, vec2 uv) { return sampleSceneTexture(index, uv).rgb; }

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec4 frame = texelFetch(compositeColor, pixel, 0);
    vec4 background = vec4(0.0);
    if ((composite.compositeFlags & COMPOSITE_FLAG_BACKGROUND) != 0u) {
        vec4 far = scene.camera.clipToWorld * vec4(out_uv.x * 2.0 - 1.0, 1.0 - out_uv.y * 2.0, 0.0, 1.0);
        vec3 direction = normalize(far.xyz / far.w - scene.camera.position.xyz);
        vec3 radiance;
        BACKGROUND_RADIANCE(scene.background, direction, out_uv, environmentRadiance, backgroundTexture, radiance);
        background = vec4(radiance * scene.background.color.a, scene.background.color.a);
    }
    vec4 result = blendOver(frame, background);
    if ((composite.compositeFlags & COMPOSITE_FLAG_TRANSPARENCY) != 0u)
        result = blendOver(oitResolve(pixel), result);
    out_color = vec4(result.rgb * composite.exposure, result.a);
}
