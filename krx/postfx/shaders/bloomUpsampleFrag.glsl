#version 430
// One bloom level upsampled onto the finer one (the blend adds it): four diagonal taps and
// four axial taps at half weight.
layout(set = 0, binding = 0) uniform texture2D src;
layout(set = 0, binding = 1) uniform sampler srcSampler;

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 dst0;

vec4 tap(vec2 at)
{
    return textureLod(sampler2D(src, srcSampler), at, 0.0);
}

void main()
{
    vec2 e = 0.5 / vec2(textureSize(sampler2D(src, srcSampler), 0));
    vec4 diagonal = tap(uv + e * vec2(1.0, 1.0)) + tap(uv + e * vec2(-1.0, 1.0)) + tap(uv + e * vec2(1.0, -1.0)) +
                    tap(uv + e * vec2(-1.0, -1.0));
    vec4 axial = tap(uv + 2.0 * e * vec2(1.0, 0.0)) + tap(uv - 2.0 * e * vec2(1.0, 0.0)) +
                 tap(uv + 2.0 * e * vec2(0.0, 1.0)) + tap(uv - 2.0 * e * vec2(0.0, 1.0));
    dst0 = (diagonal + 0.5 * axial) / 6.0;
}
