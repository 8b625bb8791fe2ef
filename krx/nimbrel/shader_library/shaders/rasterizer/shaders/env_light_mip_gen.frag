// "env_light_mip_gen": the next level of a cube face, each texel the average of its 2 x 2
// texels in the level above.
layout(location = 0) in vec2 out_position_ndc;

layout(set = 0, binding = 0) uniform sampler2D sourceLevel;

layout(location = 0) out vec4 out_color;

void main()
{
    ivec2 base = ivec2(gl_FragCoord.xy) * 2;
    vec4 sum = texelFetch(sourceLevel, base, 0) + texelFetch(sourceLevel, base + ivec2(1, 0), 0) +
               texelFetch(sourceLevel, base + ivec2(0, 1), 0) + texelFetch(sourceLevel, base + ivec2(1, 1), 0);
    out_color = 0.25 * sum;
}
