// The scene's set, bound under "DescriptorSet_SceneResources" (layout in krx/README.md).
#ifndef SCENE_BINDINGS_H
#define SCENE_BINDINGS_H

#include "include/binding_utils.h"
#include "include/scene_binding_includes.h"
#include "include/scene_binding_macros.h"

// Gives shaders global names for the data they share across draws: geometry, materials, lights,
// textures and settings. A draw's firstIndex and vertexOffset lead through indices into vertices,
// its materialIndex picks a record from one material array, and that record's texture indices lead
// into sceneTextures. Light loops take their bounds from scene.lightCounts, so the counts must
// match what the light arrays hold.
UNIFORM_RECORD(SCENE_SET, SCENE_BINDING_CONSTANTS, SceneConstantsBuffer, SceneConstants, scene);
READONLY_ARRAY_BUFFER(SCENE_SET, SCENE_BINDING_VERTICES, VertexBuffer, Vertex, vertices);
// Values are relative to the draw, whose vertexOffset is added first: index 5 with offset 100
// means vertices[105].
READONLY_ARRAY_BUFFER(SCENE_SET, SCENE_BINDING_INDICES, IndexBuffer, uint, indices);
READONLY_ARRAY_BUFFER(SCENE_SET, SCENE_BINDING_STANDARD_MATERIALS, StandardMaterialBuffer, OstrellStandardMaterial,
                      standardMaterials);
READONLY_ARRAY_BUFFER(SCENE_SET, SCENE_BINDING_OPENPBR_MATERIALS, OpenPbrMaterialBuffer, OpenPbrMaterial, openPbrMaterials);
READONLY_ARRAY_BUFFER(SCENE_SET, SCENE_BINDING_SHADOW_CATCHING_MATERIALS, ShadowCatchingMaterialBuffer,
                      ShadowCatchingMaterial, shadowCatchingMaterials);
READONLY_ARRAY_BUFFER(SCENE_SET, SCENE_BINDING_EMITTING_MATERIALS, EmittingMaterialBuffer, EmittingMaterial,
                      emittingMaterials);
READONLY_ARRAY_BUFFER(SCENE_SET, SCENE_BINDING_MX_MATERIALS, MxMaterialBuffer, MxMaterial, mxMaterials);
READONLY_ARRAY_BUFFER(SCENE_SET, SCENE_BINDING_SPHERE_LIGHTS, SphereLightBuffer, SphereLight, sphereLights);
READONLY_ARRAY_BUFFER(SCENE_SET, SCENE_BINDING_RECT_LIGHTS, RectLightBuffer, RectLight, rectLights);
READONLY_ARRAY_BUFFER(SCENE_SET, SCENE_BINDING_DISK_LIGHTS, DiskLightBuffer, DiskLight, diskLights);
// irradiance.a carries the sun's layer in shadowMaps; a negative value means it has none.
READONLY_ARRAY_BUFFER(SCENE_SET, SCENE_BINDING_SUN_LIGHTS, SunLightBuffer, SunLight, sunLights);
// The environment's alias tables: one entry per row, then one table of W entries per row.
READONLY_ARRAY_BUFFER(SCENE_SET, SCENE_BINDING_ENV_ALIAS_ROWS, EnvAliasRowBuffer, AliasEntry, envAliasRows);
READONLY_ARRAY_BUFFER(SCENE_SET, SCENE_BINDING_ENV_ALIAS_COLUMNS, EnvAliasColumnBuffer, AliasEntry, envAliasColumns);
// Material texture indices can differ between neighbouring invocations, so those lookups use
// nonuniformEXT after testing against SCENE_TEXTURE_COUNT.
layout(set = SCENE_SET, binding = SCENE_BINDING_TEXTURES) uniform sampler2D sceneTextures[SCENE_TEXTURE_COUNT];
// One layer per shadow-mapped sun light: depth from the light's projection.
layout(set = SCENE_SET, binding = SCENE_BINDING_SHADOW_MAPS) uniform sampler2DArray shadowMaps;
UNIFORM_RECORD(SCENE_SET, SCENE_BINDING_DEBUG_SETTINGS, DebugSettingsBuffer, DebugSettings, debugSettings);

#endif
