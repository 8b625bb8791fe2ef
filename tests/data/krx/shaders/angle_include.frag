#version 450
#extension GL_GOOGLE_include_directive : require
#include <lib/scale.glsl>
layout(location = 0) out vec4 colour;
void main()
{
    colour = vec4(scale(vec3(1.0)), 1.0);
}
