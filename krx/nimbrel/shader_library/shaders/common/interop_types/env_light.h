// An environment light: an equirectangular image with its sampling tables, 96 bytes.
#ifndef ENV_LIGHT_H
#define ENV_LIGHT_H

#include "common/interop_types/texture_index.h"
#include "include/glsl_interop_begin.h"

INTEROP_STRUCT(EnvLight)
{
    mat4 worldToLight;   // 0: rotation of world directions into the image's frame
    vec4 tintAndScale;   // 64: rgb tint, a intensity scale
    uvec4 image;         // 80: x texture index of the image, y width, z height, w enabled (0 or 1)
};

#include "include/glsl_interop_end.h"

#endif
