// The voxel grid seen from the camera: a front-to-back march from the eye through the box, its
// colour premultiplied and the depth of its first half-occupied cell written; with
// VOXEL_MARCH_DIAGNOSTIC_INFO_OPTION the voxel-steps diagnostic shows the cells visited.
#include "include/settings.h"
#include "include/framebuffer.h"
#include "rasterizer/include/diagnostic_modes.h"
#include "rasterizer/include/rasterizer_voxel_marching.h"

layout(location = 0) in vec3 in_world_position;

void main()
{
    vec3 eye = scene.camera.position.xyz;
    vec3 direction = normalize(in_world_position - eye);
    VoxelMarchResult march = voxelMarch(eye, direction, 0.0);
    vec4 color = march.color;
#if VOXEL_MARCH_DIAGNOSTIC_INFO_OPTION
    if (debugSettings.diagnosticMode == DIAGNOSTIC_MODE_VOXEL_STEPS) {
        float scale = debugSettings.diagnosticScale > 0.0 ? debugSettings.diagnosticScale : 256.0;
        color = vec4(colormapHeat(float(march.steps) / scale), 1.0);
    }
#endif
    if (color.a <= 0.0 || march.depth < 0.0)
        discard;
    vec4 clip = scene.camera.worldToClip * vec4(eye + march.depth * direction, 1.0);
    gl_FragDepth = clamp(clip.z / clip.w, 0.0, 1.0);
    writeAovs(Aovs(color, vec4(0.0), vec4(color.rgb, color.a), vec4(0.0, 0.0, gl_FragDepth, color.a)));
}
