#version 430
// The bloom added onto the colour image with the composite intensity; alpha at most 1.
layout(set = 0, binding = 0) uniform texture2D glowOutput;
layout(set = 0, binding = 1) uniform sampler glowOutputSampler;
layout(set = 0, binding = 2) uniform texture2D lastRenderTarget;
layout(set = 0, binding = 3) uniform sampler lastRenderTargetSampler;
layout(std140, set = 1, binding = 0) uniform DataBlock
{
    float intensity;
};

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 dst0;

vec4 glow(vec2 at)
{
    return textureLod(sampler2D(glowOutput, glowOutputSampler), at, 0.0);
}

void main()
{
    vec2 e = 0.5 / vec2(textureSize(sampler2D(glowOutput, glowOutputSampler), 0));
    vec4 diagonal = glow(uv + e * vec2(1.0, 1.0)) + glow(uv + e * vec2(-1.0, 1.0)) + glow(uv + e * vec2(1.0, -1.0)) +
                    glow(uv + e * vec2(-1.0, -1.0));
    vec4 axial = glow(uv + 2.0 * e * vec2(1.0, 0.0)) + glow(uv - 2.0 * e * vec2(1.0, 0.0)) +
                 glow(uv + 2.0 * e * vec2(0.0, 1.0)) + glow(uv - 2.0 * e * vec2(0.0, 1.0));
    vec4 d = textureLod(sampler2D(lastRenderTarget, lastRenderTargetSampler), uv, 0.0) +
             (intensity / 6.0) * (diagonal + 0.5 * axial);
    d.a = min(1.0, d.a);
    dst0 = d;
}
