// An axis-aligned box: minimum and maximum corners (w unused), 32 bytes.
#ifndef AABB_H
#define AABB_H

#include "include/glsl_interop_begin.h"

INTEROP_STRUCT(AABB)
{
    vec4 minimum; // xyz: the smallest corner
    vec4 maximum; // xyz: the largest corner
};

#include "include/glsl_interop_end.h"

#endif
