// The ray-tracing scene's set, bound under "DescriptorSet_RayTracingSceneResources".
#ifndef RAYTRACING_SCENE_BINDINGS_H
#define RAYTRACING_SCENE_BINDINGS_H

#include "include/binding_utils.h"
#include "include/raytracing_scene_binding_includes.h"
#include "include/raytracing_scene_binding_macros.h"

// Declares the acceleration structure that rays are traced against and, beside it, the geometry
// records that lead from a hit to its indices and material.
layout(set = RAYTRACING_SCENE_SET, binding = RAYTRACING_BINDING_ACCELERATION_STRUCTURE) uniform accelerationStructureEXT
    sceneAccelerationStructure;
READONLY_ARRAY_BUFFER(RAYTRACING_SCENE_SET, RAYTRACING_BINDING_GEOMETRIES, RayTracingGeometryBuffer, RayTracingGeometry,
                      rayTracingGeometries);

#endif
