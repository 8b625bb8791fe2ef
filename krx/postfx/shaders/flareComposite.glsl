#version 430
// Lens flare: every ghost's convolved image, placed and scaled by its position factor, masked
// by vignetting and the stop's occlusion, tinted by its coating reflectance, added to the image.
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0) uniform texture2D Framebuffer;
layout(set = 0, binding = 1) uniform sampler FramebufferSampler;
layout(set = 0, binding = 2) uniform texture2DArray Ghost;
layout(set = 0, binding = 3) uniform sampler GhostSampler;
layout(set = 0, binding = 4, rgba16f) uniform writeonly image2D Output;
layout(std140, set = 1, binding = 0) uniform DataBlock
{
    int nbGhosts;
    float vignetting;
    float occlusionSmoothness;
    int clusterId[256];
    vec3 reflectance[256];
    float padding[256];
    float aperturePosition[256];
};

float ghost(vec2 at, int layer)
{
    return length(textureLod(sampler2DArray(Ghost, GhostSampler), vec3(at, float(layer)), 0.0).xy);
}

// A smooth step from 1 inside the stop's radius a to 0 outside, over a - width to a + width;
// a hard step at a when the width is 0.
float occlusion(float radius, float a, float width)
{
    if (width == 0.0)
        return radius < a ? 1.0 : 0.0;
    return 1.0 - smoothstep(a - width, a + width, radius);
}

void main()
{
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(Output);
    if (any(greaterThanEqual(pixel, size)))
        return;
    vec4 color = texelFetch(sampler2D(Framebuffer, FramebufferSampler), pixel, 0);
    vec2 t = (vec2(pixel) + 0.5) / vec2(size);
    float radius = length(vec2(1.0, float(size.y) / float(size.x)) * (t - 0.5));
    for (int i = 0; i < nbGhosts; ++i) {
        vec2 q = padding[i] * (t - 0.5);
        float mask = vignetting > 0.0 ? max(0.0, 1.0 - 4.0 * vignetting * dot(q, q)) : 1.0;
        float a = aperturePosition[i];
        mask *= occlusion(radius, a, occlusionSmoothness * a);
        int c = clusterId[i];
        vec3 value = vec3(ghost(q + 0.5, 3 * c), ghost(q + 0.5, 3 * c + 1), ghost(q + 0.5, 3 * c + 2));
        color.rgb += mask * reflectance[i] * value;
    }
    imageStore(Output, pixel, color);
}
