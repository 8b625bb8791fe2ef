// A point being shaded: position, frames, texture coordinates and the direction to the viewer.
#ifndef SHADING_POINT_H
#define SHADING_POINT_H

#include "include/basis.h"

struct ShadingPoint {
    vec3 position;        // world space
    vec3 geometricNormal; // of the triangle, towards the viewer's side
    Basis frame;          // shading frame (normal-mapped), normal towards the viewer's side
    vec2 uv;
    vec3 toViewer;        // unit, from the point
    bool frontFacing;
};

ShadingPoint makeShadingPoint(vec3 position, vec3 geometricNormal, vec3 shadingNormal, vec4 tangent, vec2 uv,
                              vec3 toViewer)
{
    bool front = dot(geometricNormal, toViewer) >= 0.0;
    vec3 ng = front ? geometricNormal : -geometricNormal;
    vec3 n = front ? shadingNormal : -shadingNormal;
    // Keep the shading normal on the viewer's side of the surface.
    if (dot(n, toViewer) < 1e-4)
        n = normalize(n + ng * (1e-4 - dot(n, toViewer)));
    return ShadingPoint(position, ng, basisFromNormalTangent(n, tangent.xyz), uv, toViewer, front);
}

#endif
