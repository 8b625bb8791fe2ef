#version 430
// Along one column of one layer: the forward FFT, the filter of the operation, and the inverse
// FFT (decimation in time, from bit-reversed order). Invocation y handles elements y and
// y + N/2; N/2 is the work-group height.
#ifndef FFT_HALF_SIZE
#define FFT_HALF_SIZE 1024
#endif
layout(local_size_x = 1, local_size_y = FFT_HALF_SIZE, local_size_y_id = 0) in;

layout(set = 0, binding = 0, rg16f) uniform image2DArray Tex;
layout(set = 0, binding = 1) uniform sampler FilterSampler;
layout(set = 0, binding = 2) uniform texture2D GlareFilter;
layout(set = 0, binding = 3) uniform texture2DArray FlareFilter;
layout(std140, set = 1, binding = 0) uniform DataBlock
{
    int operation; // 0 glare filter, 1 glare, 2 flare filter, 3 flare
    float aberration;
    vec2 scale;
    int wavelengths;
};

shared vec2 tile[2048];

const float kPi = 3.14159265358979;

vec2 complexMultiply(vec2 a, vec2 b)
{
    return vec2(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x);
}

// A spectrum element's frequency in [-0.5, 0.5), from its bit-reversed position.
vec2 frequencyOf(uvec2 position, uint size)
{
    uint shift = 32u - uint(findMSB(size));
    vec2 k = vec2(bitfieldReverse(position.x) >> shift, bitfieldReverse(position.y) >> shift) / float(size);
    return fract(k + 0.5) - 0.5;
}

vec2 applyFilter(vec2 value, uvec2 position, uint layer, uint size)
{
    if (operation == 0)
        return vec2(length(value), 0.0);
    if (operation == 3) {
        int kernel = int(layer / 3u);
        vec2 k = texelFetch(sampler2DArray(FlareFilter, FilterSampler), ivec3(position, kernel), 0).xy;
        vec2 origin = texelFetch(sampler2DArray(FlareFilter, FilterSampler), ivec3(0, 0, kernel), 0).xy;
        return complexMultiply(value, k) / max(1e-3, length(origin));
    }
    float hue = (float(layer) + 0.5) / float(wavelengths);
    float lambda = mix(aberration, 1.0 / aberration, hue);
    vec2 at = frequencyOf(position, size) * lambda * scale + 0.5;
    return value * textureLod(sampler2D(GlareFilter, FilterSampler), at, 0.0)[int(floor(3.0 * hue))];
}

void main()
{
    uint halfSize = gl_WorkGroupSize.y;
    uint size = 2u * halfSize;
    uint y = gl_LocalInvocationID.y;
    uint column = gl_WorkGroupID.x, layer = gl_WorkGroupID.z;
    tile[y] = imageLoad(Tex, ivec3(column, y, layer)).xy;
    tile[y + halfSize] = imageLoad(Tex, ivec3(column, y + halfSize, layer)).xy;
    for (uint s = halfSize; s >= 1u; s >>= 1) {
        barrier();
        uint at = y + (y & ~(s - 1u));
        vec2 f0 = tile[at], f1 = tile[at + s];
        float angle = -kPi * float(y & (s - 1u)) / float(s);
        tile[at] = f0 + f1;
        tile[at + s] = complexMultiply(f0 - f1, vec2(cos(angle), sin(angle)));
    }
    barrier();
    if (operation == 2) {
        float norm = inversesqrt(float(halfSize));
        imageStore(Tex, ivec3(column, y, layer), vec4(tile[y] * norm, 0.0, 0.0));
        imageStore(Tex, ivec3(column, y + halfSize, layer), vec4(tile[y + halfSize] * norm, 0.0, 0.0));
        return;
    }
    tile[y] = applyFilter(tile[y], uvec2(column, y), layer, size);
    tile[y + halfSize] = applyFilter(tile[y + halfSize], uvec2(column, y + halfSize), layer, size);
    for (uint s = 1u; s <= halfSize; s <<= 1) {
        barrier();
        uint at = y + (y & ~(s - 1u));
        float angle = kPi * float(y & (s - 1u)) / float(s);
        vec2 a = tile[at], b = complexMultiply(tile[at + s], vec2(cos(angle), sin(angle)));
        tile[at] = a + b;
        tile[at + s] = a - b;
    }
    barrier();
    float norm = 1.0 / float(halfSize);
    imageStore(Tex, ivec3(column, y, layer), vec4(tile[y] * norm, 0.0, 0.0));
    imageStore(Tex, ivec3(column, y + halfSize, layer), vec4(tile[y + halfSize] * norm, 0.0, 0.0));
}
