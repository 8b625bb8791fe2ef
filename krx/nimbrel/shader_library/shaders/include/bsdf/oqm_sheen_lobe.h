// The sheen of fabric: the Charlie distribution (Estevez and Kulla) with Neubelt's visibility.
#ifndef OQM_SHEEN_LOBE_H
#define OQM_SHEEN_LOBE_H

#include "include/bsdf/lobe_utils.h"

struct SheenLobe {
    vec3 color;
    float roughness;
};

float charlieD(float cosThetaM, float roughness)
{
    float inverseAlpha = 1.0 / max(roughness * roughness, 1e-3);
    float sin2 = max(1.0 - cosThetaM * cosThetaM, 0.0);
    return (2.0 + inverseAlpha) * pow(sin2, 0.5 * inverseAlpha) / TWO_PI;
}

vec3 sheenEvaluate(SheenLobe sheen, vec3 wo, vec3 wi)
{
    if (wo.z <= 0.0 || wi.z <= 0.0)
        return vec3(0.0);
    vec3 m = normalize(wo + wi);
    float visibility = 1.0 / (4.0 * (wi.z + wo.z - wi.z * wo.z));
    return sheen.color * charlieD(m.z, sheen.roughness) * visibility;
}

// The sheen's directional albedo (a fit over roughness and mu), which the base below loses.
float sheenAlbedo(float mu, float roughness)
{
    float r = clamp(roughness, 0.0, 1.0);
    float grazing = pow(1.0 - clamp(mu, 0.0, 1.0), 3.0);
    return clamp((0.12 + 0.3 * r) * (0.3 + 0.7 * grazing), 0.0, 1.0);
}

#endif
