// "texture_min_max_pack": each value of a one-channel texture as the pair (value, value).
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0, r32f) uniform readonly image2D source;
layout(set = 0, binding = 1, rg32f) uniform writeonly image2D pairs;

void main()
{
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(texel, imageSize(source))))
        return;
    float value = imageLoad(source, texel).r;
    imageStore(pairs, texel, vec4(value, value, 0.0, 0.0));
}
