// "finalize": the accumulated RGBA scaled by the exposure.
layout(set = 0, binding = 0) uniform sampler2D accumulation;

layout(push_constant) uniform FinalizeConstants
{
    float exposureScale;
} constants;

layout(location = 0) out vec4 out_color;

void main()
{
    out_color = texelFetch(accumulation, ivec2(gl_FragCoord.xy), 0) * constants.exposureScale;
}
