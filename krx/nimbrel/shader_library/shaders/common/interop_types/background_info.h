// What the camera sees where no geometry is, 48 bytes.
#ifndef BACKGROUND_INFO_H
#define BACKGROUND_INFO_H

#include "common/interop_types/texture_index.h"
#include "include/glsl_interop_begin.h"

INTEROP_CONSTANT(uint, BACKGROUND_SOLID, 0u)
INTEROP_CONSTANT(uint, BACKGROUND_GRADIENT, 1u)
INTEROP_CONSTANT(uint, BACKGROUND_ENVIRONMENT, 2u)
INTEROP_CONSTANT(uint, BACKGROUND_TEXTURE, 3u)

INTEROP_STRUCT(BackgroundInfo)
{
    vec4 color;        // 0: rgb colour (the top colour of a gradient), a opacity
    vec4 bottomColor;  // 16: rgb bottom colour of a gradient
    uvec4 kind;        // 32: x BACKGROUND_ kind, y texture index, zw unused
};

#include "include/glsl_interop_end.h"

#endif
