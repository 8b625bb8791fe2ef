// Lookups of the scene's textures through material texture records.
#ifndef TEXTURE_FUNC_H
#define TEXTURE_FUNC_H

#include "include/texture_includes.h"

vec2 materialTextureUv(MaterialTexture record, vec2 uv) { return uv * record.transform.xy + record.transform.zw; }

// The texel of a material texture, or `fallback` when the record names no texture.
vec4 sampleMaterialTexture(MaterialTexture record, vec2 uv, vec4 fallback)
{
    uint index = record.indexAndSet.x;
    if (!isValidTexture(index) || index >= SCENE_TEXTURE_COUNT)
        return fallback;
    return texture(sceneTextures[nonuniformEXT(index)], materialTextureUv(record, uv));
}

vec4 sampleSceneTexture(uint index, vec2 uv)
{
    return index < SCENE_TEXTURE_COUNT ? textureLod(sceneTextures[nonuniformEXT(index)], uv, 0.0) : vec4(0.0);
}

#endif
