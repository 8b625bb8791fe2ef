// "clear": the push-constant colour in every pixel of render target 0.
layout(push_constant) uniform ClearConstants
{
    vec4 clearColor;
} constants;

layout(location = 0) out vec4 out_color;

void main()
{
    out_color = constants.clearColor;
}
