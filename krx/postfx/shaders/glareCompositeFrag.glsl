#version 430
// Glare: the convolved highlights of every wavelength layer added to the colour channel the
// layer belongs to.
layout(std140, set = 0, binding = 0) uniform DataBlock
{
    float level;
    float scale;
    int wavelengths;
};
layout(set = 1, binding = 0) uniform texture2D Framebuffer;
layout(set = 1, binding = 1) uniform sampler FramebufferSampler;
layout(set = 1, binding = 2) uniform texture2DArray Glare;
layout(set = 1, binding = 3) uniform sampler GlareSampler;

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 dst0;

void main()
{
    vec4 color = textureLod(sampler2D(Framebuffer, FramebufferSampler), uv, 0.0);
    vec2 at = scale * (uv - 0.5) + 0.5;
    for (int w = 0; w < wavelengths; ++w) {
        vec2 value = textureLod(sampler2DArray(Glare, GlareSampler), vec3(at, float(w)), 0.0).xy;
        int channel = int(floor((3.0 * float(w) + 1.5) / float(wavelengths)));
        color[channel] += (3.0 / float(wavelengths)) * level * length(value);
    }
    dst0 = color;
}
