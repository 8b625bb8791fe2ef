// The shadow-catching BRDF: the share of the receiver's light a light's shadow takes away, and its reflection.
#include "include/color.h"
#ifndef SHADOW_CATCHING_MATERIAL_BRDF_H
#define SHADOW_CATCHING_MATERIAL_BRDF_H

#include "common/interop_types/shadow_catching_material.h"
#include "include/bsdf/shadow_catching_material_brdf_lobes.h"
#include "include/bsdf/shadow_catching_material_brdf_specialization_constants.h"

struct ShadowCatcherLight {
    float unshadowed; // the receiver's response to the light without occlusion
    float shadowed;   // the same with the light's visibility
    vec3 reflection;  // the glossy reflection of the light
};

ShadowCatcherLight shadowCatcherEvaluate(ShadowCatchingMaterial material, vec3 wo, vec3 wi, vec3 irradiance, float visibility)
{
    float receiver = shadowCatcherReceiver(wi) * luminance(irradiance);
    vec3 reflection = SHADOW_CATCHER_REFLECTIONS
                          ? shadowCatcherReflection(wo, wi, material.reflection.rgb, material.reflection.a, material.params.x) *
                                irradiance * visibility
                          : vec3(0.0);
    return ShadowCatcherLight(receiver, receiver * visibility, reflection);
}

// The catcher's premultiplied colour: the shadow colour with the opacity of the lost light.
vec4 shadowCatcherResolve(ShadowCatchingMaterial material, float unshadowed, float shadowed, vec3 reflection)
{
    float shadow = unshadowed > 0.0 ? clamp(1.0 - shadowed / unshadowed, 0.0, 1.0) : 0.0;
    float alpha = shadow * material.shadowColor.a;
    return vec4(material.shadowColor.rgb * alpha + reflection, alpha);
}

#endif
