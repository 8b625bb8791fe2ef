#version 450
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 colour;
void main()
{
    float red = uv.x;
    float green = uv.y;
    for (int i = 0; i < 4; ++i)
        green = green * 0.5 + 0.25;
    colour = vec4(red, green, 0.0, 1.0);
}
