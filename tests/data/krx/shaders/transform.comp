#version 450
// Each element becomes element * 3 + its index; the push constant carries the element count.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0) buffer Elements { uint words[]; };
layout(push_constant) uniform Count { uint count; };
void main()
{
    uint index = gl_GlobalInvocationID.x;
    if (index < count)
        words[index] = words[index] * 3u + index;
}
