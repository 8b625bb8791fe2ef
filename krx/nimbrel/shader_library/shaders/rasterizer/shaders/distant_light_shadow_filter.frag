// "distant_light_shadow_filter": a 5 x 5 bilateral blur of a one-channel shadow mask, each tap
// weighted by exp(-|depth difference| / sigma); taps outside the image are skipped.
layout(set = 0, binding = 0) uniform sampler2D shadowMask;
layout(set = 0, binding = 1) uniform sampler2D depth;

layout(push_constant) uniform FilterConstants
{
    float sigma;
} constants;

layout(location = 0) out vec4 out_color;

void main()
{
    ivec2 center = ivec2(gl_FragCoord.xy);
    ivec2 size = textureSize(shadowMask, 0);
    float centerDepth = texelFetch(depth, center, 0).r;
    float sum = 0.0;
    float weights = 0.0;
    for (int y = -2; y <= 2; ++y) {
        for (int x = -2; x <= 2; ++x) {
            ivec2 tap = center + ivec2(x, y);
            if (any(lessThan(tap, ivec2(0))) || any(greaterThanEqual(tap, size)))
                continue;
            float weight = exp(-abs(texelFetch(depth, tap, 0).r - centerDepth) / constants.sigma);
            sum += weight * texelFetch(shadowMask, tap, 0).r;
            weights += weight;
        }
    }
    out_color = vec4(vec3(sum / weights), 1.0);
}
