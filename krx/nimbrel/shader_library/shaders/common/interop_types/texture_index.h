// The index of a texture in the scene's texture array, with the marker of no texture.
#ifndef TEXTURE_INDEX_H
#define TEXTURE_INDEX_H

#include "include/glsl_interop_begin.h"

INTEROP_CONSTANT(uint, INVALID_TEXTURE_INDEX, 0xFFFFFFFFu)

#include "include/glsl_interop_end.h"

#define TextureIndex uint

bool isValidTexture(TextureIndex index) { return index != INVALID_TEXTURE_INDEX; }

#endif
