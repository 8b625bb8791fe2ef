// "cdfx": inclusive prefix sums along x of each row; the last column holds the row totals.
layout(local_size_x = 64) in;

layout(set = 0, binding = 0, r32f) uniform readonly image2D values;
layout(set = 0, binding = 1, r32f) uniform writeonly image2D prefixSums;

void main()
{
    ivec2 size = imageSize(values);
    int row = int(gl_GlobalInvocationID.x);
    if (row >= size.y)
        return;
    float sum = 0.0;
    for (int x = 0; x < size.x; ++x) {
        sum += imageLoad(values, ivec2(x, row)).r;
        imageStore(prefixSums, ivec2(x, row), vec4(sum));
    }
}
