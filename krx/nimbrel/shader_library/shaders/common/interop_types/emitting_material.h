// A material that only emits light, 32 bytes.
#ifndef EMITTING_MATERIAL_H
#define EMITTING_MATERIAL_H

#include "common/interop_types/texture_index.h"
#include "include/glsl_interop_begin.h"

INTEROP_STRUCT(EmittingMaterial)
{
    vec4 emission;      // rgb colour, a luminance (nits)
    uvec4 texture;      // x texture index of the emission colour (INVALID_TEXTURE_INDEX for none), y UV set
};

#include "include/glsl_interop_end.h"

#endif
