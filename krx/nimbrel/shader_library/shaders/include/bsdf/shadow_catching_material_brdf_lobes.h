// The lobes of the shadow catcher: the white diffuse receiver that measures shadowing, and a glossy reflection.
#ifndef SHADOW_CATCHING_MATERIAL_BRDF_LOBES_H
#define SHADOW_CATCHING_MATERIAL_BRDF_LOBES_H

#include "include/bsdf/generic_minimal_microfacet_lobe.h"

// The receiver: a white Lambertian surface whose shading is compared lit and unlit.
float shadowCatcherReceiver(vec3 wi) { return max(wi.z, 0.0) * INV_PI; }

vec3 shadowCatcherReflection(vec3 wo, vec3 wi, vec3 tint, float roughness, float ior)
{
    float f0 = sqr((ior - 1.0) / (ior + 1.0));
    return tint * genericMicrofacetReflection(wo, wi, roughness, vec3(f0), vec3(1.0)) * max(wi.z, 0.0);
}

#endif
