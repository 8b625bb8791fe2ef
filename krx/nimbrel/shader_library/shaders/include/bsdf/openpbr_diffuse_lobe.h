// The diffuse base of OpenPBR: Fujii's Oren-Nayar with the energy it loses returned (energy-preserving).
#ifndef OPENPBR_DIFFUSE_LOBE_H
#define OPENPBR_DIFFUSE_LOBE_H

#include "include/math.h"

float fujiiOrenNayarA(float sigma) { return 1.0 / (1.0 + (0.5 - 2.0 / (3.0 * PI)) * sigma); }

// f without the albedo, times pi: A + B s / t.
float fujiiOrenNayarShape(vec3 wo, vec3 wi, float sigma)
{
    float a = fujiiOrenNayarA(sigma);
    float s = dot(wo, wi) - wo.z * wi.z;
    float t = s > 0.0 ? max(wo.z, wi.z) : 1.0;
    return a + sigma * a * s / t;
}

// E(mu) of the shape, by 8 x 8 midpoint quadrature over the hemisphere of wi.
float fujiiOrenNayarAlbedo(float mu, float sigma)
{
    vec3 wo = vec3(sqrt(max(1.0 - mu * mu, 0.0)), 0.0, mu);
    float sum = 0.0;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            float u = (float(i) + 0.5) / 8.0;
            float phi = TWO_PI * (float(j) + 0.5) / 8.0;
            float z = sqrt(1.0 - u); // cosine-weighted directions
            float r = sqrt(u);
            sum += fujiiOrenNayarShape(wo, vec3(r * cos(phi), r * sin(phi), z), sigma);
        }
    return sum / 64.0;
}

// The diffuse lobe of colour rho and roughness sigma in [0, 1], its lost energy added back as a
// lobe proportional to (1 - E(mu_o)) (1 - E(mu_i)).
vec3 openPbrDiffuse(vec3 wo, vec3 wi, vec3 rho, float sigma)
{
    if (wo.z <= 0.0 || wi.z <= 0.0)
        return vec3(0.0);
    float single = fujiiOrenNayarShape(wo, wi, sigma);
    float eo = fujiiOrenNayarAlbedo(wo.z, sigma);
    float ei = fujiiOrenNayarAlbedo(wi.z, sigma);
    // E_avg = 2 * integral of E(mu) mu over [0, 1], by two-point Gauss-Legendre quadrature.
    float average = 0.2113249 * fujiiOrenNayarAlbedo(0.2113249, sigma) + 0.7886751 * fujiiOrenNayarAlbedo(0.7886751, sigma);
    float compensation = (1.0 - eo) * (1.0 - ei) / max(1.0 - average, 1e-4);
    vec3 multiple = rho * rho * average / (vec3(1.0) - rho * (1.0 - average));
    return (rho * single + multiple * compensation) * INV_PI;
}

#endif
