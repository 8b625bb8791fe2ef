// The standard material's parameters, 480 bytes.
#ifndef OSTRELL_STANDARD_MATERIAL_H
#define OSTRELL_STANDARD_MATERIAL_H

#include "common/interop_types/material_constants.h"
#include "common/interop_types/texture_index_mtl.h"
#include "include/glsl_interop_begin.h"

INTEROP_STRUCT(OstrellStandardMaterial)
{
    vec4 baseColor;          // 0: rgb base colour, a base weight
    vec4 specularColor;      // 16: rgb specular tint, a specular weight
    vec4 specularParams;     // 32: x roughness, y anisotropy, z IOR, w metalness
    vec4 transmissionColor;  // 48: rgb transmission tint, a transmission weight
    vec4 subsurfaceColor;    // 64: rgb subsurface colour, a subsurface weight
    vec4 subsurfaceRadius;   // 80: rgb mean free path, a scale
    vec4 coatColor;          // 96: rgb coat tint, a coat weight
    vec4 coatParams;         // 112: x coat roughness, y coat IOR, zw unused
    vec4 sheenColor;         // 128: rgb sheen colour, a sheen weight
    vec4 sheenParams;        // 144: x sheen roughness, y thin-film thickness (nm), z thin-film IOR, w dispersion Abbe number
    vec4 emissionColor;      // 160: rgb emission colour, a luminance
    vec4 opacity;            // 176: rgb opacity, a alpha cut-off
    vec4 displacement;       // 192: x scale, y bias, zw unused
    uvec4 flags;             // 208: x MATERIAL_FLAG_ bits, y kind, zw unused
    MaterialTexture textures[MATERIAL_TEXTURE_COUNT]; // 224: 8 x 32 bytes, by MATERIAL_TEXTURE_
};

#include "include/glsl_interop_end.h"

#endif
