#version 450
// The buffer's colour times the push-constant tint, shaded by the triangle's uv.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 colour;
layout(push_constant) uniform Tint { vec4 tint; } constants;
layout(set = 0, binding = 0) readonly buffer Base { vec4 base; } data;
void main()
{
    colour = data.base * constants.tint * vec4(uv, 1.0, 1.0);
}
