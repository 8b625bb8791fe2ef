// A rectangular area light emitting to the side of its normal, 64 bytes.
#ifndef RECT_LIGHT_H
#define RECT_LIGHT_H

#include "include/glsl_interop_begin.h"

INTEROP_STRUCT(RectLight)
{
    vec4 center;    // xyz centre, w unused
    vec4 halfU;     // xyz half the first edge, w unused
    vec4 halfV;     // xyz half the second edge (normal = normalize(cross(halfU, halfV))), w unused
    vec4 radiance;  // rgb radiance, a two-sided (0 or 1)
};

#include "include/glsl_interop_end.h"

#endif
