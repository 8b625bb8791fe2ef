// The descriptor sets of the scene renderer's effects.
#ifndef DESCRIPTOR_SETS_H
#define DESCRIPTOR_SETS_H

// Set 0: the pass's own resources (rasterizer_bindings.h, composite_params_binding.h).
#define PASS_SET 0
// Set 1: the scene (scene_bindings.h), bound under "DescriptorSet_SceneResources".
#define SCENE_SET 1
// Set 2: the ray-tracing scene (raytracing_scene_bindings.h), "DescriptorSet_RayTracingSceneResources".
#define RAYTRACING_SCENE_SET 2

#endif
