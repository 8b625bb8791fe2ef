// Flags and limits of the scene constants.
#ifndef SCENE_CONSTANTS_CONSTANTS_H
#define SCENE_CONSTANTS_CONSTANTS_H

#include "include/glsl_interop_begin.h"

INTEROP_CONSTANT(uint, SCENE_FLAG_GROUND_PLANE, 1u)
INTEROP_CONSTANT(uint, SCENE_FLAG_GROUND_SHADOWS, 2u)
INTEROP_CONSTANT(uint, SCENE_FLAG_ENV_LIGHT, 4u)
INTEROP_CONSTANT(uint, SCENE_FLAG_RAY_TRACED_SHADOWS, 8u)
INTEROP_CONSTANT(uint, SCENE_FLAG_VOXELS, 16u)
// At most this many shadow-mapped sun lights.
INTEROP_CONSTANT(uint, SCENE_MAX_SHADOW_MAPS, 4u)
// Voxel grids are cubes of this many cells on a side at level 0.
INTEROP_CONSTANT(uint, SCENE_MAX_VOXEL_RESOLUTION, 256u)

#include "include/glsl_interop_end.h"

#endif
