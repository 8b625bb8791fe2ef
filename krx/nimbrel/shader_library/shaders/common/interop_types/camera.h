// A camera: its matrices, position and viewport, 352 bytes.
#ifndef CAMERA_H
#define CAMERA_H

#include "common/interop_types/camera_constants.h"
#include "include/glsl_interop_begin.h"

INTEROP_STRUCT(Camera)
{
    mat4 worldToView;      // 0
    mat4 viewToClip;       // 64
    mat4 worldToClip;      // 128: viewToClip * worldToView
    mat4 clipToWorld;      // 192: its inverse
    vec4 position;         // 256: xyz world position, w unused
    vec4 viewport;         // 272: width, height, 1/width, 1/height in pixels
    vec4 depthRange;       // 288: near, far, unused, unused
    vec4 jitter;           // 304: xy sub-pixel offset in pixels, zw unused
    uvec4 projection;      // 320: x projection kind, y flags, zw unused
    vec4 lens;             // 336: x vertical field of view in radians, y aperture, z focus distance
};

#include "include/glsl_interop_end.h"

#endif
