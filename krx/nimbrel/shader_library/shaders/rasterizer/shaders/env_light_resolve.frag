// "env_light_resolve": the summed radiance divided by the summed weight in alpha.
layout(location = 0) in vec2 out_position_ndc;

layout(set = 0, binding = 0) uniform sampler2D summed;

layout(location = 0) out vec4 out_color;

void main()
{
    vec4 sum = texelFetch(summed, ivec2(gl_FragCoord.xy), 0);
    out_color = vec4(sum.a > 0.0 ? sum.rgb / sum.a : vec3(0.0), 1.0);
}
