// Gaussian splats: the Gaussian's opacity at the pixel, written premultiplied to the colour,
// albedo and motion targets, whose blending composites the splats.
#include "include/framebuffer.h"

layout(location = 0) in vec4 in_color;
layout(location = 1) in vec2 in_offset;
layout(location = 2) in vec3 in_conic;

void main()
{
    float power = -0.5 * (in_conic.x * in_offset.x * in_offset.x + 2.0 * in_conic.y * in_offset.x * in_offset.y +
                          in_conic.z * in_offset.y * in_offset.y);
    float alpha = min(0.99, in_color.a * exp(power));
    if (power > 0.0 || alpha < 1.0 / 255.0)
        discard;
    out_color = vec4(in_color.rgb * alpha, alpha);
    out_normal = vec4(0.0);
    out_albedo = vec4(in_color.rgb * alpha, alpha);
    out_motion = vec4(0.0, 0.0, gl_FragCoord.z * alpha, alpha);
}
