#version 450
// Three vertices of a triangle from the vertex index, no vertex input.
layout(location = 0) out vec2 uv;
void main()
{
    vec2 corners[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    uv = corners[gl_VertexIndex] * 0.5 + 0.5;
    gl_Position = vec4(corners[gl_VertexIndex], 0.0, 1.0);
}
