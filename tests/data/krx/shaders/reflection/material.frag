#version 450
#extension GL_EXT_nonuniform_qualifier : require
// Every resource kind the reflection reports, a block with a member never read, a block never
// used and a runtime-sized array of storage buffers.
struct Wave {
    float x;
    float y[4];
};
layout(set = 0, binding = 0) uniform Material {
    float a;
    vec3 b;
    mat4 c;
    Wave s;
    float never;
} material;
layout(set = 1, binding = 2) uniform Unused { vec4 u; } unused;
layout(set = 0, binding = 1) uniform texture2D layers[8];
layout(set = 0, binding = 3) uniform sampler linearSampler;
layout(set = 0, binding = 4) uniform sampler2D combined;
layout(set = 0, binding = 5) uniform samplerBuffer texels;
layout(set = 0, binding = 6, r32f) uniform imageBuffer storageTexels;
layout(set = 2, binding = 0) buffer Items { vec4 value; } items[];
layout(push_constant) uniform Push {
    mat4 m;
    float f[3];
} push;
layout(location = 0) in vec2 uv;
layout(location = 1) flat in int id;
layout(location = 0) out vec4 color;
void main()
{
    vec4 sum = material.c * vec4(material.b, material.a) + vec4(material.s.x + material.s.y[id & 3]);
    sum += texture(sampler2D(layers[id & 7], linearSampler), uv) + texture(combined, uv);
    sum += texelFetch(texels, id) + imageLoad(storageTexels, id) + items[nonuniformEXT(id)].value;
    color = push.m * sum + vec4(push.f[0], push.f[1], push.f[2], 1.0);
}
