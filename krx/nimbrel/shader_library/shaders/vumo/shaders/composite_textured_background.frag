// "composite_textured_background": premultiplied colour over a background texture, alpha 1.
layout(location = 0) in vec2 out_uv;

layout(set = 0, binding = 0) uniform sampler2D color;
layout(set = 0, binding = 1) uniform sampler2D background;

layout(location = 0) out vec4 out_color;

void main()
{
    vec4 c = texture(color, out_uv);
    out_color = vec4(c.rgb + (1.0 - c.a) * texture(background, out_uv).rgb, 1.0);
}
