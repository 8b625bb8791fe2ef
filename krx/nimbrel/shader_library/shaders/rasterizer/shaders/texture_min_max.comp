// "texture_min_max": one 2 x 2 reduction step of (min, max) pairs to ceil(W/2) x ceil(H/2);
// texels outside the source are skipped.
layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0, rg32f) uniform readonly image2D source;
layout(set = 0, binding = 1, rg32f) uniform writeonly image2D reduced;

void main()
{
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    ivec2 sourceSize = imageSize(source);
    if (any(greaterThanEqual(texel * 2, sourceSize)))
        return;
    vec2 pair = imageLoad(source, texel * 2).rg;
    for (int i = 1; i < 4; ++i) {
        ivec2 tap = texel * 2 + ivec2(i & 1, i >> 1);
        if (all(lessThan(tap, sourceSize))) {
            vec2 other = imageLoad(source, tap).rg;
            pair = vec2(min(pair.x, other.x), max(pair.y, other.y));
        }
    }
    imageStore(reduced, texel, vec4(pair, 0.0, 0.0));
}
