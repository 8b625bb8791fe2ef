#version 430
// The forward FFT along one row of one layer (decimation in frequency, result in bit-reversed
// order). Invocation x reads the input at elements x and x + N/2; N/2 is the work-group width
// (FFT_HALF_SIZE, or specialisation constant 0).
#ifndef FFT_HALF_SIZE
#define FFT_HALF_SIZE 1024
#endif
layout(local_size_x = FFT_HALF_SIZE, local_size_x_id = 0) in;

layout(set = 0, binding = 0) uniform texture2D Input;
layout(set = 0, binding = 1) uniform sampler InputSampler;
layout(set = 0, binding = 2, rg16f) uniform writeonly image2DArray Output;
layout(std140, set = 1, binding = 0) uniform DataBlock
{
    int operation; // 0 glare filter, 1 glare, 2 flare filter, 3 flare
    int wavelengths;
    float threshold;
    vec2 scale[256];
};

shared vec2 tile[2048];

const float kPi = 3.14159265358979;

vec2 complexMultiply(vec2 a, vec2 b)
{
    return vec2(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x);
}

float fetchInput(uint element, uint row, uint layer, uint size)
{
    vec2 c = (vec2(element, row) + 0.5) / float(size) - 0.5;
    if (operation == 2)
        c = fract(c) - 0.5; // the input's centre at the corners
    uint group = operation < 2 ? 0u : layer / uint(wavelengths);
    vec4 texel = textureLod(sampler2D(Input, InputSampler), c * scale[group] + 0.5, 0.0);
    uint channel = operation < 2 ? uint(floor((3.0 * float(layer) + 1.5) / float(wavelengths)))
                                 : (operation == 2 ? 0u : layer % 3u);
    float v = texel[channel];
    if (isnan(v))
        v = 65504.0;
    float t = threshold;
    if (t >= 1e-6) {
        float soft = pow(max(0.0, v - 0.5 * t), 2.0) * max(0.0, 0.5 / t);
        v = v < 1.5 * t ? soft : max(0.0, v - t);
    }
    return v;
}

void main()
{
    uint halfSize = gl_WorkGroupSize.x;
    uint x = gl_LocalInvocationID.x;
    uvec2 rowLayer = gl_WorkGroupID.yz;
    tile[x] = vec2(fetchInput(x, rowLayer.x, rowLayer.y, 2u * halfSize), 0.0);
    tile[x + halfSize] = vec2(fetchInput(x + halfSize, rowLayer.x, rowLayer.y, 2u * halfSize), 0.0);
    for (uint s = halfSize; s >= 1u; s >>= 1) {
        barrier();
        uint y = x + (x & ~(s - 1u));
        vec2 f0 = tile[y], f1 = tile[y + s];
        float angle = -kPi * float(x & (s - 1u)) / float(s);
        tile[y] = f0 + f1;
        tile[y + s] = complexMultiply(f0 - f1, vec2(cos(angle), sin(angle)));
    }
    barrier();
    float norm = inversesqrt(float(halfSize));
    imageStore(Output, ivec3(x, rowLayer), vec4(tile[x] * norm, 0.0, 0.0));
    imageStore(Output, ivec3(x + halfSize, rowLayer), vec4(tile[x + halfSize] * norm, 0.0, 0.0));
}
