// The effects' shader options, each 0 unless the pass or configuration defines it.
#ifndef SETTINGS_H
#define SETTINGS_H

#ifndef OIT_OPTION
#define OIT_OPTION 0
#endif
#ifndef ALPHA_BLEND_OPTION
#define ALPHA_BLEND_OPTION 0
#endif
#ifndef Z_PREPASS_OPTION
#define Z_PREPASS_OPTION 0
#endif
#ifndef TESSELLATION_OPTION
#define TESSELLATION_OPTION 0
#endif
#ifndef SHADOW_MAPPING_OPTION
#define SHADOW_MAPPING_OPTION 0
#endif
#ifndef DISTANT_LIGHT_SHADOW_OPTION
#define DISTANT_LIGHT_SHADOW_OPTION 0
#endif
#ifndef VOXEL_MARCH_DIAGNOSTIC_INFO_OPTION
#define VOXEL_MARCH_DIAGNOSTIC_INFO_OPTION 0
#endif
#ifndef REFLECTIVE_GSPLAT_OPTION
#define REFLECTIVE_GSPLAT_OPTION 0
#endif
// Shadows of the scene's lights by ray queries into the ray-tracing set; the engine sets it on
// devices that trace rays.
#ifndef RAY_TRACED_SHADOWS_OPTION
#define RAY_TRACED_SHADOWS_OPTION 0
#endif

#endif
