// Normals: tangent-space normal maps, octahedral packing and the flipping of back faces.
#ifndef NORMAL_H
#define NORMAL_H

#include "include/basis.h"

// A tangent-space normal-map texel (in [0, 1]) to a world normal, scaled by `strength`.
vec3 applyNormalMap(Basis basis, vec3 texel, float strength)
{
    vec3 local = texel * 2.0 - 1.0;
    local.xy *= strength;
    return normalize(toWorld(basis, local));
}

vec2 octahedralEncode(vec3 n)
{
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    vec2 p = n.xy;
    if (n.z < 0.0)
        p = (1.0 - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    return p;
}

vec3 octahedralDecode(vec2 p)
{
    vec3 n = vec3(p, 1.0 - abs(p.x) - abs(p.y));
    float t = max(-n.z, 0.0);
    n.x += n.x >= 0.0 ? -t : t;
    n.y += n.y >= 0.0 ? -t : t;
    return normalize(n);
}

// The shading normal turned to the side the viewer is on.
vec3 faceForwardNormal(vec3 n, vec3 toViewer) { return dot(n, toViewer) < 0.0 ? -n : n; }

#endif
