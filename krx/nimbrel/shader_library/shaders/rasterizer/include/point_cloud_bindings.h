// The points of point clouds and Gaussian splats (pass set, bindings 7 and 8).
#ifndef RASTERIZER_POINT_CLOUD_BINDINGS_H
#define RASTERIZER_POINT_CLOUD_BINDINGS_H

#include "include/glsl_interop_begin.h"

// A point drawn as a camera-facing disk, 32 bytes.
INTEROP_STRUCT(PointRecord)
{
    vec4 positionAndRadius; // xyz object-space centre, w world radius
    vec4 color;             // rgb colour, a opacity
};

// A 3D Gaussian: centre, per-axis scale, rotation and colour, 64 bytes.
INTEROP_STRUCT(SplatRecord)
{
    vec4 positionAndOpacity; // xyz object-space centre, w opacity
    vec4 scale;              // xyz standard deviations along the rotated axes
    vec4 rotation;           // unit quaternion (x, y, z, w)
    vec4 color;              // rgb colour, a unused
};

#include "include/glsl_interop_end.h"

#include "rasterizer/include/rasterizer_bindings.h"

layout(set = PASS_SET, binding = RASTERIZER_BINDING_POINTS, std430) readonly buffer PointBuffer { PointRecord points[]; };
layout(set = PASS_SET, binding = RASTERIZER_BINDING_SPLATS, std430) readonly buffer SplatBuffer { SplatRecord splats[]; };

// The corner of the two-triangle quad of vertex i (six per primitive) in [-1, 1]^2.
vec2 quadCorner(uint i)
{
    const vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0),
                                    vec2(-1.0, 1.0));
    return corners[i % 6u];
}

#endif
