// The full-screen triangle of the background composites, with texture coordinates from 0 to 1
// (v growing downwards).
layout(location = 0) out vec2 out_uv;

const vec2 positions[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));

void main()
{
    vec2 position = positions[gl_VertexIndex];
    gl_Position = vec4(position, 0.0, 1.0);
    out_uv = vec2(0.5 * (position.x + 1.0), 0.5 * (1.0 - position.y));
}
