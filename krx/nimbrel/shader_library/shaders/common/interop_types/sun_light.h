// A distant light of a small angular size, 32 bytes.
#ifndef SUN_LIGHT_H
#define SUN_LIGHT_H

#include "include/glsl_interop_begin.h"

INTEROP_STRUCT(SunLight)
{
    vec4 directionAndAngle; // xyz unit direction towards the light, w cosine of its angular radius
    vec4 irradiance;        // rgb irradiance on a surface facing it, a shadow-map index (-1: none)
};

#include "include/glsl_interop_end.h"

#endif
