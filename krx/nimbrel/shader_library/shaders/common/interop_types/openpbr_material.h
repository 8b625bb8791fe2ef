// The OpenPBR surface's parameters (the names of its specification), 192 bytes.
#ifndef OPENPBR_MATERIAL_H
#define OPENPBR_MATERIAL_H

#include "common/interop_types/texture_index_mtl.h"
#include "include/glsl_interop_begin.h"

INTEROP_STRUCT(OpenPbrMaterial)
{
    vec4 base;             // 0: rgb base_color, a base_weight
    vec4 baseParams;       // 16: x base_metalness, y base_diffuse_roughness, zw unused
    vec4 specular;         // 32: rgb specular_color, a specular_weight
    vec4 specularParams;   // 48: x specular_roughness, y specular_ior, z specular_roughness_anisotropy, w unused
    vec4 transmission;     // 64: rgb transmission_color, a transmission_weight
    vec4 coat;             // 80: rgb coat_color, a coat_weight
    vec4 coatParams;       // 96: x coat_roughness, y coat_ior, zw unused
    vec4 fuzz;             // 112: rgb fuzz_color, a fuzz_weight
    vec4 emission;         // 128: rgb emission_color, a emission_luminance
    vec4 geometry;         // 144: x geometry_opacity, y geometry_thin_walled (0 or 1), zw unused
    MaterialTexture baseColorTexture; // 160
};

#include "include/glsl_interop_end.h"

#endif
