// The ground plane under the local lights (rect and disk), added to the frame: their glossy
// reflection on the plane.
#include "include/framebuffer.h"
#include "rasterizer/include/rasterizer_ground_plane_direct_lighting.h"

layout(location = 0) in vec3 in_world_position;

void main()
{
    vec3 toViewer = normalize(scene.camera.position.xyz - in_world_position);
    ShadingPoint point = makeShadingPoint(in_world_position, vec3(0.0, 1.0, 0.0), vec3(0.0, 1.0, 0.0),
                                          vec4(1.0, 0.0, 0.0, 1.0), in_world_position.xz, toViewer);
    ShadowCatchingMaterial material = groundPlaneMaterial();
    ShadowCatcherAccumulator sum = shadowCatcherStart();
    for (uint i = 0u; i < scene.lightCounts.y; ++i) {
        LightSample s = sampleRectLight(rectLights[i], point.position, vec2(0.5));
        shadowCatcherAddLight(sum, material, point, s.direction, s.weight, lightVisibility(point, s));
    }
    for (uint i = 0u; i < scene.lightCounts.z; ++i) {
        LightSample s = sampleDiskLight(diskLights[i], point.position, vec2(0.5));
        shadowCatcherAddLight(sum, material, point, s.direction, s.weight, lightVisibility(point, s));
    }
    out_color = vec4(sum.reflection, 0.0);
    out_normal = vec4(0.0);
    out_albedo = vec4(0.0);
    out_motion = vec4(0.0);
}
