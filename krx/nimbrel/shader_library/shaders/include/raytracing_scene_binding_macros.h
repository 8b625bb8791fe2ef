// The binding numbers of the ray-tracing scene's set (RAYTRACING_SCENE_SET).
#ifndef RAYTRACING_SCENE_BINDING_MACROS_H
#define RAYTRACING_SCENE_BINDING_MACROS_H

#include "include/descriptor_sets.h"

#define RAYTRACING_BINDING_ACCELERATION_STRUCTURE 0
#define RAYTRACING_BINDING_GEOMETRIES 1
// Instance mask bits of the acceleration structure's instances.
#define RAYTRACING_MASK_OPAQUE 0x01
#define RAYTRACING_MASK_TRANSPARENT 0x02
#define RAYTRACING_MASK_SHADOW_CASTER 0x04
#define RAYTRACING_MASK_ALL 0xFF

#endif
