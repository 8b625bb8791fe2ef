// Blue noise per pixel from the utility texture, decorrelated across frames by a golden-ratio shift.
#ifndef RASTERIZER_BLUE_NOISE_H
#define RASTERIZER_BLUE_NOISE_H

#include "common/interop_types/utility_texture_indices.h"
#include "include/scene_bindings.h"

vec4 blueNoise(uvec2 pixel, uint frame)
{
    vec4 value = texelFetch(sceneTextures[UTILITY_TEXTURE_BLUE_NOISE], ivec2(pixel & 127u), 0);
    return fract(value + float(frame % 64u) * 0.61803398875);
}

#endif
