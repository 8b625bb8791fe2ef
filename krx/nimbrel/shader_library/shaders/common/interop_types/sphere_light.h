// A spherical light, 48 bytes.
#ifndef SPHERE_LIGHT_H
#define SPHERE_LIGHT_H

#include "include/glsl_interop_begin.h"

INTEROP_STRUCT(SphereLight)
{
    vec4 positionAndRadius; // xyz centre, w radius (0: a point light)
    vec4 radiance;          // rgb radiance of the surface (point light: intensity), a unused
    vec4 spot;              // xyz axis, w cosine of the cone's half angle (-1: no cone)
};

#include "include/glsl_interop_end.h"

#endif
