// "env_light_convolve": the cosine-weighted radiance of one batch of sphere directions around
// each texel's normal; rgb holds the weighted sum and alpha the summed weights, so the additive
// blending of the effect accumulates batches and env_light_resolve divides.
#include "include/transform.h"

layout(location = 0) in vec2 out_position_ndc;

layout(set = 0, binding = 0) uniform sampler2D environment;

layout(push_constant) uniform ConvolveConstants
{
    int face;
    uint firstSample;
    uint sampleCount;
} constants;

layout(location = 0) out vec4 out_color;

// Sample i of a stratified spiral over the sphere.
vec3 sphereDirection(uint i)
{
    const float golden = 2.39996322972865332;
    float z = 1.0 - 2.0 * (float(i % 4096u) + 0.5) / 4096.0;
    float r = sqrt(max(0.0, 1.0 - z * z));
    float phi = golden * float(i);
    return vec3(r * cos(phi), z, r * sin(phi));
}

void main()
{
    vec3 normal = normalize(cubeFaceDirection(constants.face, facePoint(out_position_ndc)));
    vec4 sum = vec4(0.0);
    for (uint i = 0u; i < constants.sampleCount; ++i) {
        vec3 direction = sphereDirection(constants.firstSample + i);
        float weight = max(dot(normal, direction), 0.0);
        sum += vec4(weight * texture(environment, equirectangularUv(direction)).rgb, weight);
    }
    out_color = sum;
}
