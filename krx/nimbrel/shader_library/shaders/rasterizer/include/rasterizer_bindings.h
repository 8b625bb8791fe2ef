// The pass's own resources of the rasterizer's scene effects (set PASS_SET) and the draw's push constants.
#ifndef RASTERIZER_BINDINGS_H
#define RASTERIZER_BINDINGS_H

#include "include/descriptor_sets.h"
#include "rasterizer/include/oit_struct.h"

#define RASTERIZER_BINDING_SCENE_DEPTH 0
#define RASTERIZER_BINDING_DISTANT_LIGHT_SHADOW 1
#define RASTERIZER_BINDING_VOXEL_RADIANCE 2
#define RASTERIZER_BINDING_VOXEL_WRITE 3
#define RASTERIZER_BINDING_OIT_NODES 4
#define RASTERIZER_BINDING_OIT_HEADS 5
#define RASTERIZER_BINDING_SSS_IRRADIANCE 6
#define RASTERIZER_BINDING_POINTS 7
#define RASTERIZER_BINDING_SPLATS 8

layout(set = PASS_SET, binding = RASTERIZER_BINDING_SCENE_DEPTH) uniform sampler2D sceneDepth;
// Visibility of the first sun light per pixel, from distant_light_shadow_trace (then filtered).
layout(set = PASS_SET, binding = RASTERIZER_BINDING_DISTANT_LIGHT_SHADOW) uniform sampler2D distantLightShadow;
layout(set = PASS_SET, binding = RASTERIZER_BINDING_VOXEL_RADIANCE) uniform sampler3D voxelRadiance;
layout(set = PASS_SET, binding = RASTERIZER_BINDING_VOXEL_WRITE, rgba16f) uniform image3D voxelWrite;
layout(set = PASS_SET, binding = RASTERIZER_BINDING_OIT_NODES, std430) buffer OitNodeBuffer
{
    uint oitNodeCount;    // nodes allocated this frame (reset to 0 by the host)
    uint oitNodeCapacity; // nodes the array holds
    uint oitUnused0;
    uint oitUnused1;
    OitNode oitNodes[];
};
layout(set = PASS_SET, binding = RASTERIZER_BINDING_OIT_HEADS, r32ui) uniform uimage2D oitHeads;
// Diffuse irradiance of the subsurface pass, blurred by the screen-space scattering.
layout(set = PASS_SET, binding = RASTERIZER_BINDING_SSS_IRRADIANCE) uniform sampler2D sssIrradiance;

// The draw's object: 80 bytes of push constants.
layout(push_constant, std430) uniform DrawConstants
{
    mat4 objectToWorld;
    uint materialIndex; // into the material buffer of the effect's kind
    uint firstIndex;    // of the draw in the scene's index buffer
    uint vertexOffset;  // added to every index
    uint drawFlags;     // DRAW_FLAG_
} draw;

#define DRAW_FLAG_FLIP_WINDING 1u
#define DRAW_FLAG_SELECTED 2u

#endif
