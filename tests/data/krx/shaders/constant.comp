#version 450
// Every element becomes the value of the constant buffer at set 1.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0) buffer Elements { uint words[]; };
layout(set = 1, binding = 0) uniform Constants { uint value; };
void main()
{
    words[gl_GlobalInvocationID.x] = value;
}
