// A material's texture: its index, UV set and the affine transform of its coordinates, 32 bytes.
#ifndef TEXTURE_INDEX_MTL_H
#define TEXTURE_INDEX_MTL_H

#include "common/interop_types/texture_index.h"
#include "include/glsl_interop_begin.h"

INTEROP_STRUCT(MaterialTexture)
{
    uvec4 indexAndSet; // x texture index (INVALID_TEXTURE_INDEX for none), y UV set, zw unused
    vec4 transform;    // uv' = uv * transform.xy + transform.zw
};

#include "include/glsl_interop_end.h"

#endif
