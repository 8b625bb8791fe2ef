// The rough dielectric or conductor lobe (Walter et al.): GGX reflection and refraction, energy-compensated.
#ifndef OQM_COMPREHENSIVE_MICROFACET_LOBE_H
#define OQM_COMPREHENSIVE_MICROFACET_LOBE_H

#include "include/bsdf/ior_reflection_coefficient.h"
#include "include/bsdf/oqm_microfacet_multiple_scattering_lobes.h"
#include "include/bsdf/oqm_vndf_microfacet_distributions.h"

struct MicrofacetLobe {
    vec2 alpha;
    float roughness;
    float eta;        // interior over exterior index (1: no refraction)
    vec3 f0;          // normal-incidence reflectance (tint included)
    vec3 f90;
    float transmission; // share of the refracted light kept (0: opaque)
};

vec3 microfacetReflection(MicrofacetLobe lobe, vec3 wo, vec3 wi)
{
    if (wo.z <= 0.0 || wi.z <= 0.0)
        return vec3(0.0);
    vec3 m = normalize(wo + wi);
    vec3 f = fresnelSchlick(dot(wo, m), lobe.f0, lobe.f90);
    vec3 single = f * ggxD(m, lobe.alpha) * ggxG2(wo, wi, lobe.alpha) / (4.0 * wo.z * wi.z);
    return single + microfacetMultipleScattering(wo, wi, lobe.roughness, lobe.f0, lobe.f90);
}

// Refraction from the outside (wo.z > 0) into the inside (wi.z < 0), radiance scaled by 1/eta^2.
vec3 microfacetTransmission(MicrofacetLobe lobe, vec3 wo, vec3 wi)
{
    if (lobe.transmission <= 0.0 || wo.z <= 0.0 || wi.z >= 0.0)
        return vec3(0.0);
    vec3 m = normalize(wo + lobe.eta * wi);
    if (m.z < 0.0)
        m = -m;
    float oDotM = dot(wo, m);
    float iDotM = dot(wi, m);
    if (oDotM <= 0.0 || iDotM >= 0.0)
        return vec3(0.0);
    float f = fresnelDielectric(oDotM, lobe.eta);
    float denominator = oDotM + lobe.eta * iDotM;
    float value = ggxD(m, lobe.alpha) * ggxG2(wo, wi, lobe.alpha) * abs(oDotM * iDotM) /
                  (abs(wo.z * wi.z) * denominator * denominator);
    return vec3(lobe.transmission * (1.0 - f) * value);
}

vec3 microfacetEvaluate(MicrofacetLobe lobe, vec3 wo, vec3 wi)
{
    return wi.z > 0.0 ? microfacetReflection(lobe, wo, wi) : microfacetTransmission(lobe, wo, wi);
}

// Samples a visible normal, then reflection or refraction by the dielectric Fresnel.
BsdfSample microfacetSample(MicrofacetLobe lobe, vec3 wo, vec3 u)
{
    if (wo.z <= 0.0)
        return bsdfSampleNone();
    vec3 m = ggxSampleVisibleNormal(wo, lobe.alpha, u.xy);
    float oDotM = dot(wo, m);
    float reflectProbability = lobe.transmission > 0.0 ? fresnelDielectric(oDotM, lobe.eta) : 1.0;
    float normalPdf = ggxVisibleNormalPdf(wo, m, lobe.alpha);
    BsdfSample s;
    if (u.z < reflectProbability) {
        s.wi = reflectLocal(wo, m);
        if (s.wi.z <= 0.0)
            return bsdfSampleNone();
        s.pdf = reflectProbability * normalPdf / (4.0 * oDotM);
        s.lobe = BSDF_LOBE_SPECULAR_REFLECTION;
    } else {
        if (!refractLocal(wo, m, 1.0 / lobe.eta, s.wi) || s.wi.z >= 0.0)
            return bsdfSampleNone();
        float iDotM = dot(s.wi, m);
        float denominator = oDotM + lobe.eta * iDotM;
        s.pdf = (1.0 - reflectProbability) * normalPdf * lobe.eta * lobe.eta * abs(iDotM) / (denominator * denominator);
        s.lobe = BSDF_LOBE_SPECULAR_TRANSMISSION;
    }
    s.weight = s.pdf > 0.0 ? microfacetEvaluate(lobe, wo, s.wi) * abs(s.wi.z) / s.pdf : vec3(0.0);
    return s;
}

// The share of light the lobe reflects towards wo, for layering what lies below.
vec3 microfacetAlbedo(MicrofacetLobe lobe, float mu)
{
    vec2 ab = ggxAlbedoScaleBias(mu, lobe.roughness);
    return clamp(lobe.f0 * ab.x + lobe.f90 * ab.y, 0.0, 1.0);
}

#endif
