// "vumo_ibl_pixel_max_luminance": the maximum of a luminance image. Non-negative floats order
// like their bit patterns, so the maximum is kept with an integer atomic (the buffer starts at
// 0, the bits of 0.0).
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0, r32f) uniform readonly image2D luminance;
layout(set = 0, binding = 1, std430) buffer MaxLuminance
{
    uint maxLuminanceBits;
};

void main()
{
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(texel, imageSize(luminance))))
        return;
    atomicMax(maxLuminanceBits, floatBitsToUint(max(imageLoad(luminance, texel).r, 0.0)));
}
