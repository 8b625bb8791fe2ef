// "composite_solid_background": premultiplied colour over a solid colour, alpha 1.
layout(location = 0) in vec2 out_uv;

layout(set = 0, binding = 0) uniform sampler2D color;

layout(push_constant) uniform BackgroundConstants
{
    vec4 backgroundColor;
} constants;

layout(location = 0) out vec4 out_color;

void main()
{
    vec4 c = texture(color, out_uv);
    out_color = vec4(c.rgb + (1.0 - c.a) * constants.backgroundColor.rgb, 1.0);
}
