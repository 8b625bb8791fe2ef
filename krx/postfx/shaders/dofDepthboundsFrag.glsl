#version 430
// One level of the depth-bounds pyramid: the minimum of the finer minima, the maximum of the
// finer maxima.
layout(set = 0, binding = 0) uniform texture2D src;
layout(set = 0, binding = 1) uniform sampler srcSampler;

layout(location = 0) in vec2 uv;
layout(location = 0) out vec2 dst0;

void main()
{
    vec4 minima = textureGather(sampler2D(src, srcSampler), uv, 0);
    vec4 maxima = textureGather(sampler2D(src, srcSampler), uv, 1);
    dst0 = vec2(min(min(minima.x, minima.y), min(minima.z, minima.w)),
                max(max(maxima.x, maxima.y), max(maxima.z, maxima.w)));
}
