// "vumo_texture_reduction": the sum S of a one-channel texture, by one work group of 256
// invocations (dispatched as 1 x 1 x 1): strided partial sums, then a tree in shared memory.
layout(local_size_x = 256) in;

layout(set = 0, binding = 0, r32f) uniform readonly image2D source;
layout(set = 0, binding = 1, std430) buffer Sum
{
    float sum;
};

shared float partials[256];

void main()
{
    ivec2 size = imageSize(source);
    uint count = uint(size.x * size.y);
    float partial = 0.0;
    for (uint i = gl_LocalInvocationIndex; i < count; i += 256u)
        partial += imageLoad(source, ivec2(int(i) % size.x, int(i) / size.x)).r;
    partials[gl_LocalInvocationIndex] = partial;
    barrier();
    for (uint stride = 128u; stride > 0u; stride /= 2u) {
        if (gl_LocalInvocationIndex < stride)
            partials[gl_LocalInvocationIndex] += partials[gl_LocalInvocationIndex + stride];
        barrier();
    }
    if (gl_LocalInvocationIndex == 0u)
        sum = partials[0];
}
