#version 430
// Depth of field at half resolution: the (minimum, maximum) of the four depths around the
// pixel and a linear sample of the colour.
layout(set = 0, binding = 0) uniform texture2D depthMip0;
layout(set = 0, binding = 1) uniform texture2D colorMip0;
layout(set = 0, binding = 2) uniform sampler linearClampSampler;

layout(location = 0) in vec2 uv;
layout(location = 0) out vec2 depthBounds;
layout(location = 1) out vec4 colorMip1;

void main()
{
    vec4 depths = textureGather(sampler2D(depthMip0, linearClampSampler), uv, 0);
    depthBounds = vec2(min(min(depths.x, depths.y), min(depths.z, depths.w)),
                       max(max(depths.x, depths.y), max(depths.z, depths.w)));
    colorMip1 = textureLod(sampler2D(colorMip0, linearClampSampler), uv, 0.0);
}
