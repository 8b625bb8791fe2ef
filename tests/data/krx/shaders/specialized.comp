#version 450
// Every element becomes the specialisation constant 3 (2 unless the pipeline gives it).
layout(local_size_x = 64) in;
layout(constant_id = 3) const uint factor = 2u;
layout(set = 0, binding = 0) buffer Elements { uint words[]; };
void main()
{
    words[gl_GlobalInvocationID.x] = factor;
}
