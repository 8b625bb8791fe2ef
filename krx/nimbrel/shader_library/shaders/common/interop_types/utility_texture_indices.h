// The fixed places of the renderer's utility textures in the scene's texture array.
#ifndef UTILITY_TEXTURE_INDICES_H
#define UTILITY_TEXTURE_INDICES_H

#include "include/glsl_interop_begin.h"

// Blue noise, 128 x 128, four independent channels.
INTEROP_CONSTANT(uint, UTILITY_TEXTURE_BLUE_NOISE, 0u)
// The directional albedo E(mu, roughness) of the GGX lobe, for multiple-scattering compensation.
INTEROP_CONSTANT(uint, UTILITY_TEXTURE_GGX_ALBEDO, 1u)
// Its average over mu, E_avg(roughness), a 1-pixel-high row.
INTEROP_CONSTANT(uint, UTILITY_TEXTURE_GGX_AVERAGE_ALBEDO, 2u)
// The directional albedo of the sheen lobe.
INTEROP_CONSTANT(uint, UTILITY_TEXTURE_SHEEN_ALBEDO, 3u)
INTEROP_CONSTANT(uint, UTILITY_TEXTURE_COUNT, 4u)

#include "include/glsl_interop_end.h"

#endif
