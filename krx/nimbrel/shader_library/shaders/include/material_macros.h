// Reading material parameters: a factor times an optional texture channel.
#ifndef MATERIAL_MACROS_H
#define MATERIAL_MACROS_H

// The parameter `value` scaled by channel `channel` of the material's texture in `slot`, when
// the material has one there.
#define MATERIAL_SCALAR(material, slot, channel, value, uv) \
    ((value) * sampleMaterialTexture((material).textures[slot], uv, vec4(1.0))[channel])
#define MATERIAL_COLOR(material, slot, value, uv) \
    ((value) * sampleMaterialTexture((material).textures[slot], uv, vec4(1.0)).rgb)

#endif
