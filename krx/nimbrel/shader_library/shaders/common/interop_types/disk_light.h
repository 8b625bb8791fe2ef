// A disk-shaped area light emitting to the side of its normal, 48 bytes.
#ifndef DISK_LIGHT_H
#define DISK_LIGHT_H

#include "include/glsl_interop_begin.h"

INTEROP_STRUCT(DiskLight)
{
    vec4 centerAndRadius; // xyz centre, w radius
    vec4 normal;          // xyz unit normal, w unused
    vec4 radiance;        // rgb radiance, a unused
};

#include "include/glsl_interop_end.h"

#endif
