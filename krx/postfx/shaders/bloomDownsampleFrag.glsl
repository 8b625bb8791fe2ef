#version 430
// One bloom level: a five-tap box of the finer level, with the soft threshold on the first
// level and the colour shift on the level it names.
layout(set = 0, binding = 0) uniform texture2D srcMip;
layout(set = 0, binding = 1) uniform sampler srcMipSampler;
layout(std140, set = 1, binding = 0) uniform DataBlock
{
    float softThreshold;
    float intensity;
    float colorShift;
    float miplvl;
};

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 dst0;

vec4 tap(vec2 at)
{
    return textureLod(sampler2D(srcMip, srcMipSampler), at, 0.0);
}

void main()
{
    vec2 texel = 1.0 / vec2(textureSize(sampler2D(srcMip, srcMipSampler), 0));
    vec4 d = (4.0 * tap(uv) + tap(uv + vec2(1.0, 1.0) * texel) + tap(uv + vec2(-1.0, 1.0) * texel) +
              tap(uv + vec2(1.0, -1.0) * texel) + tap(uv + vec2(-1.0, -1.0) * texel)) *
             0.125 * intensity;
    float t = softThreshold;
    if (t >= 1e-6) {
        d.a = dot(vec3(0.2, 0.7, 0.1), d.rgb);
        vec4 soft = pow(max(vec4(0.0), d - 0.5 * t), vec4(2.0)) * max(0.0, 0.5 / t);
        vec4 hard = max(vec4(0.0), d - t);
        d = mix(hard, soft, lessThan(d, vec4(1.5 * t)));
    }
    const vec3 mask = vec3(1.0, 0.5, 0.1);
    if (miplvl == floor(colorShift))
        d.rgb *= pow(mask, vec3(1.0 - fract(colorShift)));
    else if (miplvl == floor(colorShift + 1.0))
        d.rgb *= pow(mask, vec3(fract(colorShift)));
    dst0 = d;
}
