// The records of the ray-tracing scene's set: what a hit needs to find its triangle and material.
#ifndef RAYTRACING_SCENE_BINDING_INCLUDES_H
#define RAYTRACING_SCENE_BINDING_INCLUDES_H

#include "include/glsl_interop_begin.h"

// One per geometry of the acceleration structure, found at the instance's custom index plus the
// hit's geometry index; 16 bytes.
INTEROP_STRUCT(RayTracingGeometry)
{
    uint firstIndex;    // the first index of the geometry in the scene's index buffer
    uint vertexOffset;  // added to every index
    uint materialIndex; // into the material buffer of its kind
    uint materialKind;  // MATERIAL_KIND_
};

#include "include/glsl_interop_end.h"

#endif
