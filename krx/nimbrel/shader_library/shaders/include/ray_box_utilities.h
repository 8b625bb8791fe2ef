// Rays against axis-aligned boxes (the slab test).
#ifndef RAY_BOX_UTILITIES_H
#define RAY_BOX_UTILITIES_H

// The entry and exit distances of a ray through [boxMin, boxMax]; entry > exit when it misses.
vec2 rayBoxIntersection(vec3 origin, vec3 direction, vec3 boxMin, vec3 boxMax)
{
    vec3 inverse = 1.0 / direction;
    vec3 t0 = (boxMin - origin) * inverse;
    vec3 t1 = (boxMax - origin) * inverse;
    vec3 near = min(t0, t1);
    vec3 far = max(t0, t1);
    return vec2(max(max(near.x, near.y), near.z), min(min(far.x, far.y), far.z));
}

bool rayHitsBox(vec3 origin, vec3 direction, vec3 boxMin, vec3 boxMax, float tMax)
{
    vec2 t = rayBoxIntersection(origin, direction, boxMin, boxMax);
    return t.x <= t.y && t.y >= 0.0 && t.x <= tMax;
}

#endif
