#version 430
// Depth of field's composite: the half-resolution blur mixed into the full image by the
// circle of confusion of the half-resolution texels at the pixel's own depth.
layout(set = 0, binding = 0) uniform texture2D FullRes;
layout(set = 0, binding = 1) uniform texture2D HalfRes;
layout(set = 0, binding = 2) uniform texture2D FullDepth;
layout(set = 0, binding = 3) uniform texture2D HalfDepth;
layout(set = 0, binding = 4) uniform texture2D HalfCoC;
layout(set = 0, binding = 5) uniform sampler linearClampSampler;
layout(std140, set = 1, binding = 0) uniform DataBlock
{
    float dofMixFactor;
};

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 dst0;

void main()
{
    float referenceDepth = textureLod(sampler2D(FullDepth, linearClampSampler), uv, 0.0).x;
    ivec2 halfSize = textureSize(sampler2D(HalfDepth, linearClampSampler), 0);
    ivec2 center = ivec2(gl_FragCoord.xy) / 2;
    float sum = 0.0, weights = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            ivec2 at = clamp(center + ivec2(x, y), ivec2(0), halfSize - 1);
            float d = texelFetch(sampler2D(HalfDepth, linearClampSampler), at, 0).x - referenceDepth;
            float w = clamp(exp2(-1e6 * d * d), 1e-6, 1.0);
            sum += w * texelFetch(sampler2D(HalfCoC, linearClampSampler), at, 0).x;
            weights += w;
        }
    vec4 full = textureLod(sampler2D(FullRes, linearClampSampler), uv, 0.0);
    vec4 blurred = textureLod(sampler2D(HalfRes, linearClampSampler), uv, 0.0);
    dst0 = mix(full, blurred, smoothstep(0.0, 1.0, dofMixFactor * sum / weights));
}
