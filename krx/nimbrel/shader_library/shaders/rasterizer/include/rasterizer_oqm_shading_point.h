// The rasterizer's shading point of scene geometry, from the interpolated vertex and the camera.
#ifndef RASTERIZER_OQM_SHADING_POINT_H
#define RASTERIZER_OQM_SHADING_POINT_H

#include "include/scene_bindings.h"
#include "include/shading_point.h"

ShadingPoint rasterizerShadingPoint(vec3 worldPosition, vec3 worldNormal, vec4 worldTangent, vec2 uv)
{
    vec3 toViewer = normalize(scene.camera.position.xyz - worldPosition);
    vec3 geometric = normalize(cross(dFdx(worldPosition), dFdy(worldPosition)));
    if (dot(geometric, worldNormal) < 0.0)
        geometric = -geometric;
    return makeShadingPoint(worldPosition, geometric, normalize(worldNormal), worldTangent, uv, toViewer);
}

// The screen-space motion of a static point between jittered frames: the camera's jitter undone
// (scene objects carry no previous transforms).
vec2 rasterizerMotion()
{
    return -scene.camera.jitter.xy;
}

#endif
