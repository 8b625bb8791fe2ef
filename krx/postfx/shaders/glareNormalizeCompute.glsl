#version 430
// The glare filter: the magnitudes of the aperture's spectrum in three layers, centred and
// divided by the largest magnitude at the spectrum's origin.
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0, rg16f) uniform readonly image2DArray Tex;
layout(set = 0, binding = 1, rgba16f) uniform writeonly image2D Output;

void main()
{
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    int res = int(gl_NumWorkGroups.x * gl_WorkGroupSize.x);
    ivec2 source = (pixel - res / 2 + res) % res;
    vec3 magnitude, origin;
    for (int layer = 0; layer < 3; ++layer) {
        magnitude[layer] = length(imageLoad(Tex, ivec3(source, layer)).xy);
        origin[layer] = length(imageLoad(Tex, ivec3(0, 0, layer)).xy);
    }
    // An aperture without light has no spectrum: no glare rather than 0/0.
    float largest = max(origin.r, max(origin.g, origin.b));
    imageStore(Output, pixel, vec4(largest > 0.0 ? magnitude / largest : vec3(0.0), 0.0));
}
