#version 450
// The same block as material.frag at the same set and binding, read in part.
struct Wave {
    float x;
    float y[4];
};
layout(set = 0, binding = 0) uniform Material {
    float a;
    vec3 b;
    mat4 c;
    Wave s;
    float never;
} material;
layout(push_constant) uniform Push {
    mat4 m;
    float f[3];
} push;
layout(location = 0) in vec3 position;
void main()
{
    gl_Position = push.m * material.c * vec4(position * material.b, material.a);
}
