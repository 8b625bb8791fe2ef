// "icdfy": for the column of prefix sums of the row totals and N = height samples
// u_k = (k + 0.5) / N, the smallest row whose prefix sum reaches u_k times the total.
layout(local_size_x = 64) in;

layout(set = 0, binding = 0, r32f) uniform readonly image2D columnSums;
layout(set = 0, binding = 1, r32i) uniform writeonly iimage2D indices;

void main()
{
    int rows = imageSize(columnSums).y;
    int k = int(gl_GlobalInvocationID.x);
    if (k >= rows)
        return;
    float target = (float(k) + 0.5) / float(rows) * imageLoad(columnSums, ivec2(0, rows - 1)).r;
    int low = 0;
    int high = rows - 1;
    while (low < high) {
        int middle = (low + high) / 2;
        if (imageLoad(columnSums, ivec2(0, middle)).r >= target)
            high = middle;
        else
            low = middle + 1;
    }
    imageStore(indices, ivec2(0, k), ivec4(low));
}
