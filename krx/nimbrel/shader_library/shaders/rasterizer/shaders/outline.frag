// "outline": the push-constant colour where a pixel's id differs from one of its four
// neighbours (inside the image), else 0.
layout(set = 0, binding = 0) uniform usampler2D ids;

layout(push_constant) uniform OutlineConstants
{
    vec4 outlineColor;
} constants;

layout(location = 0) out vec4 out_color;

void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    ivec2 size = textureSize(ids, 0);
    uint id = texelFetch(ids, texel, 0).r;
    const ivec2 offsets[4] = ivec2[4](ivec2(1, 0), ivec2(-1, 0), ivec2(0, 1), ivec2(0, -1));
    bool border = false;
    for (int i = 0; i < 4; ++i) {
        ivec2 neighbour = texel + offsets[i];
        if (all(greaterThanEqual(neighbour, ivec2(0))) && all(lessThan(neighbour, size)))
            border = border || texelFetch(ids, neighbour, 0).r != id;
    }
    out_color = border ? constants.outlineColor : vec4(0.0);
}
