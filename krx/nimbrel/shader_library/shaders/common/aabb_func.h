// Axis-aligned bounding boxes: growing, testing and measuring.
#ifndef AABB_FUNC_H
#define AABB_FUNC_H

#include "common/interop_types/aabb.h"

AABB aabbEmpty()
{
    return AABB(vec4(1e30, 1e30, 1e30, 0.0), vec4(-1e30, -1e30, -1e30, 0.0));
}

AABB aabbGrow(AABB box, vec3 point)
{
    return AABB(vec4(min(box.minimum.xyz, point), 0.0), vec4(max(box.maximum.xyz, point), 0.0));
}

bool aabbIsEmpty(AABB box)
{
    return any(greaterThan(box.minimum.xyz, box.maximum.xyz));
}

bool aabbContains(AABB box, vec3 point)
{
    return all(greaterThanEqual(point, box.minimum.xyz)) && all(lessThanEqual(point, box.maximum.xyz));
}

vec3 aabbCenter(AABB box)
{
    return 0.5 * (box.minimum.xyz + box.maximum.xyz);
}

vec3 aabbExtent(AABB box)
{
    return max(box.maximum.xyz - box.minimum.xyz, vec3(0.0));
}

// The point's position in the box, (0, 0, 0) at the minimum corner and (1, 1, 1) at the maximum.
vec3 aabbToUnit(AABB box, vec3 point)
{
    return (point - box.minimum.xyz) / max(aabbExtent(box), vec3(1e-20));
}

// The box of a box transformed by an affine matrix (Arvo's method).
AABB aabbTransform(AABB box, mat4 transform)
{
    vec3 lo = transform[3].xyz;
    vec3 hi = lo;
    for (int column = 0; column < 3; ++column) {
        vec3 a = transform[column].xyz * box.minimum[column];
        vec3 b = transform[column].xyz * box.maximum[column];
        lo += min(a, b);
        hi += max(a, b);
    }
    return AABB(vec4(lo, 0.0), vec4(hi, 0.0));
}

#endif
