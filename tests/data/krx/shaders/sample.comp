#version 450
// Copies a 4 x 4 texture through a combined image sampler and 16 words through a texel buffer.
layout(local_size_x = 4, local_size_y = 4) in;
layout(set = 0, binding = 0) uniform sampler2D image;
layout(set = 0, binding = 1) uniform usamplerBuffer texels;
layout(set = 0, binding = 2) buffer Results { vec4 colours[16]; uint words[16]; };
void main()
{
    uint index = gl_LocalInvocationIndex;
    colours[index] = texelFetch(image, ivec2(gl_LocalInvocationID.xy), 0);
    words[index] = texelFetch(texels, int(index)).x;
}
