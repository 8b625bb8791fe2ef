// "visualize_id": a colour from the hash of a 32-bit id; id 0 is black.
layout(set = 0, binding = 0) uniform usampler2D ids;

layout(location = 0) out vec4 out_color;

// A 32-bit integer mix (the finaliser of a well-known hash).
uint hashId(uint id)
{
    id ^= id >> 16;
    id *= 0x7feb352du;
    id ^= id >> 15;
    id *= 0x846ca68bu;
    id ^= id >> 16;
    return id;
}

void main()
{
    uint id = texelFetch(ids, ivec2(gl_FragCoord.xy), 0).r;
    uint h = hashId(id);
    vec3 color = vec3(h & 0xffu, (h >> 8) & 0xffu, (h >> 16) & 0xffu) / 255.0;
    out_color = vec4(id == 0u ? vec3(0.0) : color, 1.0);
}
