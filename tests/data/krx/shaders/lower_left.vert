#version 450
// A triangle in the lower-left quarter of normalised device coordinates (y up), no vertex input.
layout(location = 0) out vec2 uv;
void main()
{
    vec2 corners[3] = vec2[](vec2(-1.0, -1.0), vec2(0.0, -1.0), vec2(-1.0, 0.0));
    uv = vec2(1.0, 1.0);
    gl_Position = vec4(corners[gl_VertexIndex], 0.0, 1.0);
}
