// The shadow-catching material at a shading point: its lights compared lit and shadowed.
#ifndef SHADOW_CATCHING_MATERIAL_FUNC_H
#define SHADOW_CATCHING_MATERIAL_FUNC_H

#include "include/bsdf/shadow_catching_material_brdf.h"
#include "include/shading_point.h"

// Sums the lights at one shading point, once as if nothing blocked them and once with their
// visibility, and resolves the two sums to a colour. Begin with shadowCatcherStart, add each light
// once, then call shadowCatcherColor, since the result needs the complete sums.
struct ShadowCatcherAccumulator {
    float unshadowed;
    float shadowed;
    vec3 reflection;
};

ShadowCatcherAccumulator shadowCatcherStart() { return ShadowCatcherAccumulator(0.0, 0.0, vec3(0.0)); }

void shadowCatcherAddLight(inout ShadowCatcherAccumulator sum, ShadowCatchingMaterial material, ShadingPoint point,
                           vec3 toLight, vec3 irradiance, float visibility)
{
    // Both directions go into the point's local frame first, so toViewer and toLight must be given
    // in the space of that frame's axes.
    ShadowCatcherLight light = shadowCatcherEvaluate(material, toLocal(point.frame, point.toViewer),
                                                     toLocal(point.frame, toLight), irradiance, visibility);
    sum.unshadowed += light.unshadowed;
    sum.shadowed += light.shadowed;
    sum.reflection += light.reflection;
}

vec4 shadowCatcherColor(ShadowCatchingMaterial material, ShadowCatcherAccumulator sum)
{
    return shadowCatcherResolve(material, sum.unshadowed, sum.shadowed, sum.reflection);
}

#endif
