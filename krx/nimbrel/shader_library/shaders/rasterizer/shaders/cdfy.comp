// "cdfy": the inclusive prefix sums down the column of row totals (the last column of the
// per-row sums), into a one-column image.
layout(local_size_x = 1) in;

layout(set = 0, binding = 0, r32f) uniform readonly image2D rowSums;
layout(set = 0, binding = 1, r32f) uniform writeonly image2D columnSums;

void main()
{
    ivec2 size = imageSize(rowSums);
    float sum = 0.0;
    for (int y = 0; y < size.y; ++y) {
        sum += imageLoad(rowSums, ivec2(size.x - 1, y)).r;
        imageStore(columnSums, ivec2(0, y), vec4(sum));
    }
}
