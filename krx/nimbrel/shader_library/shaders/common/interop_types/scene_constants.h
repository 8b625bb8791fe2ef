// The constants of a frame of the scene, 848 bytes.
#ifndef SCENE_CONSTANTS_H
#define SCENE_CONSTANTS_H

#include "common/interop_types/aabb.h"
#include "common/interop_types/background_info.h"
#include "common/interop_types/camera.h"
#include "common/interop_types/env_light.h"
#include "common/interop_types/scene_constants_constants.h"
#include "include/glsl_interop_begin.h"

INTEROP_STRUCT(SceneConstants)
{
    Camera camera;                  // 0
    BackgroundInfo background;      // 352
    EnvLight envLight;              // 400
    AABB voxelBounds;               // 496: the box the voxel grid covers
    vec4 groundPlane;               // 528: x height, y shadow opacity, z reflection, w fade radius
    vec4 ambient;                   // 544: rgb ambient radiance, a exposure
    uvec4 lightCounts;              // 560: sphere, rect, disk and sun lights
    uvec4 frame;                    // 576: x frame index, y SCENE_FLAG_ bits, z debug mode, w voxel resolution
    mat4 sunShadowWorldToClip[SCENE_MAX_SHADOW_MAPS]; // 592: the shadow maps' projections
};

#include "include/glsl_interop_end.h"

#endif
