// "visualize_depth": grey clamp((d - near) / (far - near), 0, 1).
layout(set = 0, binding = 0) uniform sampler2D depth;

layout(push_constant) uniform DepthRange
{
    float near;
    float far;
} range;

layout(location = 0) out vec4 out_color;

void main()
{
    float d = texelFetch(depth, ivec2(gl_FragCoord.xy), 0).r;
    float grey = clamp((d - range.near) / (range.far - range.near), 0.0, 1.0);
    out_color = vec4(vec3(grey), 1.0);
}
