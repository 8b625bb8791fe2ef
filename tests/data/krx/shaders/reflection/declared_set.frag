#version 450
// A texture of descriptor set 3 and one push constant, for pipeline descriptions whose pass names
// a declared layout for set 3.
layout(set = 3, binding = 0) uniform sampler2D shared_texture;
layout(push_constant) uniform Constants
{
    vec4 tint;
} constants;
layout(location = 0) out vec4 color;
void main()
{
    color = texture(shared_texture, vec2(0.5)) * constants.tint;
}
