// The projection kinds and flags of a camera record.
#ifndef CAMERA_CONSTANTS_H
#define CAMERA_CONSTANTS_H

#include "include/glsl_interop_begin.h"

INTEROP_CONSTANT(uint, CAMERA_PROJECTION_PERSPECTIVE, 0u)
INTEROP_CONSTANT(uint, CAMERA_PROJECTION_ORTHOGRAPHIC, 1u)
// Depth runs from 1 at the near plane to 0 at the far plane (reversed depth).
INTEROP_CONSTANT(uint, CAMERA_FLAG_REVERSED_DEPTH, 1u)
// The camera renders a jittered frame of a progressive accumulation.
INTEROP_CONSTANT(uint, CAMERA_FLAG_JITTERED, 2u)

#include "include/glsl_interop_end.h"

#endif
