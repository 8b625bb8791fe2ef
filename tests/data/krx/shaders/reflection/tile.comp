#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0, r32f) uniform image2D target;
void main()
{
    imageStore(target, ivec2(gl_GlobalInvocationID.xy), vec4(1.0));
}
