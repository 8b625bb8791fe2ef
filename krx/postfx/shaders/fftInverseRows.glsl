#version 430
// The inverse FFT along one row of one layer (decimation in time, from bit-reversed order),
// in place. Invocation x handles elements x and x + N/2; N/2 is the work-group width.
#ifndef FFT_HALF_SIZE
#define FFT_HALF_SIZE 1024
#endif
layout(local_size_x = FFT_HALF_SIZE, local_size_x_id = 0) in;

layout(set = 0, binding = 0, rg16f) uniform image2DArray Tex;

shared vec2 tile[2048];

const float kPi = 3.14159265358979;

vec2 complexMultiply(vec2 a, vec2 b)
{
    return vec2(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x);
}

void main()
{
    uint halfSize = gl_WorkGroupSize.x;
    uint x = gl_LocalInvocationID.x;
    uvec2 rowLayer = gl_WorkGroupID.yz;
    tile[x] = imageLoad(Tex, ivec3(x, rowLayer)).xy;
    tile[x + halfSize] = imageLoad(Tex, ivec3(x + halfSize, rowLayer)).xy;
    for (uint s = 1u; s <= halfSize; s <<= 1) {
        barrier();
        uint at = x + (x & ~(s - 1u));
        float angle = kPi * float(x & (s - 1u)) / float(s);
        vec2 a = tile[at], b = complexMultiply(tile[at + s], vec2(cos(angle), sin(angle)));
        tile[at] = a + b;
        tile[at + s] = a - b;
    }
    barrier();
    float norm = inversesqrt(float(halfSize));
    imageStore(Tex, ivec3(x, rowLayer), vec4(tile[x] * norm, 0.0, 0.0));
    imageStore(Tex, ivec3(x + halfSize, rowLayer), vec4(tile[x + halfSize] * norm, 0.0, 0.0));
}
