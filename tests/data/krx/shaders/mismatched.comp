#version 450
// Reads a uniform buffer at set 0, binding 0, where krx-exec's layout has its storage buffer.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0) uniform Settings { uint value; };
layout(set = 0, binding = 1) buffer Elements { uint words[]; };
void main()
{
    words[gl_GlobalInvocationID.x] = value;
}
