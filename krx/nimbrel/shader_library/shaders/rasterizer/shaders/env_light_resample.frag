// "env_light_resample": cube face `face` resampled from an equirectangular environment.
#include "include/transform.h"

layout(location = 0) in vec2 out_position_ndc;

layout(set = 0, binding = 0) uniform sampler2D environment;

layout(push_constant) uniform ResampleConstants
{
    int face;
} constants;

layout(location = 0) out vec4 out_color;

void main()
{
    vec3 direction = normalize(cubeFaceDirection(constants.face, facePoint(out_position_ndc)));
    out_color = vec4(texture(environment, equirectangularUv(direction)).rgb, 1.0);
}
