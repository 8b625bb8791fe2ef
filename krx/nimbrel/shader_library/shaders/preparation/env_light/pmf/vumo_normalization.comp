// "vumo_normalization": P = p / S, or the uniform 1 / (W H) when S is 0.
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0, r32f) uniform readonly image2D probabilityMass;
layout(set = 0, binding = 1, std430) readonly buffer Sum
{
    float sum;
};
layout(set = 0, binding = 2, r32f) uniform writeonly image2D normalized;

void main()
{
    ivec2 size = imageSize(probabilityMass);
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(texel, size)))
        return;
    float value = sum > 0.0 ? imageLoad(probabilityMass, texel).r / sum : 1.0 / float(size.x * size.y);
    imageStore(normalized, texel, vec4(value));
}
