// The anisotropic GGX distribution: D, Smith's masking, and sampling of its visible normals.
#ifndef OQM_VNDF_MICROFACET_DISTRIBUTIONS_H
#define OQM_VNDF_MICROFACET_DISTRIBUTIONS_H

#include "include/bsdf/lobe_utils.h"

// alpha = (alpha_x, alpha_y), roughness squared along the tangent and bitangent.
float ggxD(vec3 m, vec2 alpha)
{
    if (m.z <= 0.0)
        return 0.0;
    vec3 s = vec3(m.x / alpha.x, m.y / alpha.y, m.z);
    float d = dot(s, s);
    return 1.0 / (PI * alpha.x * alpha.y * d * d);
}

float ggxLambda(vec3 w, vec2 alpha)
{
    float z2 = w.z * w.z;
    if (z2 <= 0.0)
        return 1e30;
    float a2 = (alpha.x * alpha.x * w.x * w.x + alpha.y * alpha.y * w.y * w.y) / z2;
    return 0.5 * (sqrt(1.0 + a2) - 1.0);
}

float ggxG1(vec3 w, vec2 alpha) { return 1.0 / (1.0 + ggxLambda(w, alpha)); }

// Height-correlated masking-shadowing.
float ggxG2(vec3 wo, vec3 wi, vec2 alpha) { return 1.0 / (1.0 + ggxLambda(wo, alpha) + ggxLambda(wi, alpha)); }

// The density of visible normals: G1(wo) max(wo.m, 0) D(m) / wo.z.
float ggxVisibleNormalPdf(vec3 wo, vec3 m, vec2 alpha)
{
    return ggxG1(wo, alpha) * max(dot(wo, m), 0.0) * ggxD(m, alpha) / max(abs(wo.z), 1e-8);
}

// A visible normal for wo (upper hemisphere), by sampling spherical caps (Dupuy and Benyoub).
vec3 ggxSampleVisibleNormal(vec3 wo, vec2 alpha, vec2 u)
{
    vec3 wh = normalize(vec3(alpha.x * wo.x, alpha.y * wo.y, wo.z));
    float phi = TWO_PI * u.x;
    float z = (1.0 - u.y) * (1.0 + wh.z) - wh.z;
    float sinTheta = sqrt(clamp(1.0 - z * z, 0.0, 1.0));
    vec3 c = vec3(sinTheta * cos(phi), sinTheta * sin(phi), z);
    vec3 h = c + wh;
    return normalize(vec3(alpha.x * h.x, alpha.y * h.y, max(h.z, 1e-6)));
}

vec2 ggxAlpha(float roughness, float anisotropy)
{
    float r = max(roughness * roughness, MIN_ROUGHNESS);
    float aspect = sqrt(1.0 - 0.9 * clamp(anisotropy, 0.0, 1.0));
    return vec2(max(r / aspect, MIN_ROUGHNESS), max(r * aspect, MIN_ROUGHNESS));
}

#endif
