#version 450
#extension GL_GOOGLE_include_directive : require
#include "lib/shade.glsl"
layout(location = 0) out vec4 colour;
void main()
{
    colour = shade(vec3(0.25, 0.5, 0.75));
}
