// The directional and average albedo of a single-scattering GGX lobe, for energy compensation.
#ifndef OQM_MICROFACET_MULTIPLE_SCATTERING_DATA_H
#define OQM_MICROFACET_MULTIPLE_SCATTERING_DATA_H

#include "include/math.h"

// E(mu, roughness) of the GGX lobe with a Fresnel of one: the analytic split-sum fit of its
// scale and bias (Karis), scale + bias.
vec2 ggxAlbedoScaleBias(float mu, float roughness)
{
    const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
    const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
    vec4 r = roughness * c0 + c1;
    float a004 = min(r.x * r.x, exp2(-9.28 * max(mu, 0.0))) * r.x + r.y;
    return vec2(-1.04, 1.04) * a004 + r.zw;
}

float ggxDirectionalAlbedo(float mu, float roughness)
{
    vec2 ab = ggxAlbedoScaleBias(mu, roughness);
    return clamp(ab.x + ab.y, 0.0, 1.0);
}

// E_avg = 2 * integral of E(mu) mu over [0, 1], by four-point Gauss-Legendre quadrature.
float ggxAverageAlbedo(float roughness)
{
    const vec4 nodes = vec4(0.0694318, 0.3300095, 0.6699905, 0.9305682);
    const vec4 weights = vec4(0.1739274, 0.3260726, 0.3260726, 0.1739274);
    float sum = 0.0;
    for (int i = 0; i < 4; ++i)
        sum += weights[i] * nodes[i] * ggxDirectionalAlbedo(nodes[i], roughness);
    return clamp(2.0 * sum, 0.0, 1.0);
}

#endif
