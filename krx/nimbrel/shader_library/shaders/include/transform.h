// Directions of cube faces and of equirectangular environments.
#ifndef TRANSFORM_H
#define TRANSFORM_H

#include "include/constants.h"

// The direction through a point (x, y) in [-1, 1]^2 of cube face `face` (+X, -X, +Y, -Y, +Z,
// -Z), y growing downwards as in the faces' images.
vec3 cubeFaceDirection(int face, vec2 p)
{
    switch (face) {
    case 0: return vec3(1.0, -p.y, -p.x);
    case 1: return vec3(-1.0, -p.y, p.x);
    case 2: return vec3(p.x, 1.0, p.y);
    case 3: return vec3(p.x, -1.0, -p.y);
    case 4: return vec3(p.x, -p.y, 1.0);
    default: return vec3(-p.x, -p.y, -1.0);
    }
}

// The point of a face's image in [-1, 1]^2, y growing towards the target's last row, of an
// interpolated NDC position. Whether NDC y = +1 lands on the first or the last row depends on the
// viewport (the engine flips it unless told not to); the sign of the position's screen-space
// derivative tells which, so the faces come out the same either way.
vec2 facePoint(vec2 ndc)
{
    return vec2(ndc.x, dFdy(ndc.y) < 0.0 ? -ndc.y : ndc.y);
}

// Texture coordinates of a unit direction in an equirectangular image whose row v (from the
// top) has the polar angle pi * v from +Y.
vec2 equirectangularUv(vec3 direction)
{
    float u = atan(direction.x, -direction.z) / (2.0 * PI) + 0.5;
    float v = acos(clamp(direction.y, -1.0, 1.0)) / PI;
    return vec2(u, v);
}

#endif
