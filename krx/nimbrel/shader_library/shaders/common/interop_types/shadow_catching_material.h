// A surface that shows only the shadows and reflections cast on it, 48 bytes.
#ifndef SHADOW_CATCHING_MATERIAL_H
#define SHADOW_CATCHING_MATERIAL_H

#include "include/glsl_interop_begin.h"

INTEROP_STRUCT(ShadowCatchingMaterial)
{
    vec4 shadowColor;    // 0: rgb colour of full shadow, a shadow opacity
    vec4 reflection;     // 16: rgb reflection tint, a reflection roughness
    vec4 params;         // 32: x IOR of the reflection, y catch indirect light (0 or 1), zw unused
};

#include "include/glsl_interop_end.h"

#endif
