// "icdfx": for each row of inclusive prefix sums and N = width samples u_k = (k + 0.5) / N, the
// smallest index whose prefix sum reaches u_k times the row total, as 32-bit integers.
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0, r32f) uniform readonly image2D prefixSums;
layout(set = 0, binding = 1, r32i) uniform writeonly iimage2D indices;

void main()
{
    ivec2 size = imageSize(prefixSums);
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(texel, size)))
        return;
    float target = (float(texel.x) + 0.5) / float(size.x) * imageLoad(prefixSums, ivec2(size.x - 1, texel.y)).r;
    int low = 0;
    int high = size.x - 1;
    while (low < high) {
        int middle = (low + high) / 2;
        if (imageLoad(prefixSums, ivec2(middle, texel.y)).r >= target)
            high = middle;
        else
            low = middle + 1;
    }
    imageStore(indices, texel, ivec4(low));
}
