// A MaterialX standard surface reduced to the parameters the rasterizer shades, 160 bytes.
#ifndef MX_MATERIAL_H
#define MX_MATERIAL_H

#include "common/interop_types/texture_index_mtl.h"
#include "include/glsl_interop_begin.h"

INTEROP_STRUCT(MxMaterial)
{
    vec4 base;              // 0: rgb base_color, a base
    vec4 specular;          // 16: rgb specular_color, a specular
    vec4 specularParams;    // 32: x specular_roughness, y specular_IOR, z metalness, w specular_anisotropy
    vec4 coat;              // 48: rgb coat_color, a coat
    vec4 coatParams;        // 64: x coat_roughness, y coat_IOR, z transmission, w opacity
    vec4 emission;          // 80: rgb emission_color, a emission
    vec4 subsurface;        // 96: rgb subsurface_color, a subsurface
    vec4 subsurfaceRadius;  // 112: rgb subsurface_radius, a subsurface_scale
    MaterialTexture baseColorTexture; // 128
};

#include "include/glsl_interop_end.h"

#endif
