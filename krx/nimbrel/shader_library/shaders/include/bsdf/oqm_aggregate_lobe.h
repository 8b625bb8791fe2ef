// The standard material's layered stack: coat over sheen over the specular interface over diffuse or transmission.
#ifndef OQM_AGGREGATE_LOBE_H
#define OQM_AGGREGATE_LOBE_H

#include "include/bsdf/oqm_coating_lobe.h"
#include "include/bsdf/oqm_sheen_lobe.h"
#include "include/bsdf/oqm_specialization_constants.h"
#include "include/sampling.h"

struct OqmAggregateLobe {
    CoatingLobe coat;
    SheenLobe sheen;
    MicrofacetLobe specular;
    vec3 diffuseColor;  // the albedo under the specular interface
    vec3 transmissionColor;
};

// What reaches the layer under the coat and the sheen, for light in along wi and out along wo.
vec3 oqmUpperLayersWeight(OqmAggregateLobe lobe, vec3 wo, vec3 wi)
{
    vec3 weight = OQM_ENABLE_COAT ? coatingBaseWeight(lobe.coat, wo, wi) : vec3(1.0);
    if (OQM_ENABLE_SHEEN) {
        float sheenStrength = maxComponent(lobe.sheen.color);
        weight *= 1.0 - sheenStrength * max(sheenAlbedo(abs(wo.z), lobe.sheen.roughness), sheenAlbedo(abs(wi.z), lobe.sheen.roughness));
    }
    return weight;
}

vec3 oqmAggregateEvaluate(OqmAggregateLobe lobe, vec3 wo, vec3 wi)
{
    if (wo.z <= 0.0)
        return vec3(0.0);
    vec3 result = vec3(0.0);
    if (OQM_ENABLE_COAT && wi.z > 0.0)
        result += coatingEvaluate(lobe.coat, wo, wi);
    vec3 below = oqmUpperLayersWeight(lobe, wo, wi);
    if (OQM_ENABLE_SHEEN && wi.z > 0.0)
        result += (OQM_ENABLE_COAT ? coatingBaseWeight(lobe.coat, wo, wi) : vec3(1.0)) * sheenEvaluate(lobe.sheen, wo, wi);
    if (wi.z > 0.0) {
        result += below * microfacetReflection(lobe.specular, wo, wi);
        // Diffuse light crosses the specular interface twice.
        vec3 through = (1.0 - microfacetAlbedo(lobe.specular, wo.z)) * (1.0 - microfacetAlbedo(lobe.specular, wi.z));
        result += below * through * lobe.diffuseColor * INV_PI;
    } else if (OQM_ENABLE_TRANSMISSION) {
        result += below * lobe.transmissionColor * microfacetTransmission(lobe.specular, wo, wi);
    }
    return result;
}

// E_avg of a microfacet lobe's albedo, by four-point Gauss-Legendre quadrature over mu.
vec3 microfacetAverageAlbedo(MicrofacetLobe lobe)
{
    const vec4 nodes = vec4(0.0694318, 0.3300095, 0.6699905, 0.9305682);
    const vec4 weights = vec4(0.1739274, 0.3260726, 0.3260726, 0.1739274);
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 4; ++i)
        sum += weights[i] * nodes[i] * microfacetAlbedo(lobe, nodes[i]);
    return 2.0 * sum;
}

// The stack's directional albedo towards wo (reflection only): the share of uniform incident
// light it sends back, for ambient light. The diffuse base receives what the specular interface
// lets through and sends out what it lets through on the way back: (1 - E(mu_o)) rho (1 - E_avg).
vec3 oqmAggregateAlbedo(OqmAggregateLobe lobe, float mu)
{
    vec3 coat = OQM_ENABLE_COAT ? lobe.coat.weight * microfacetAlbedo(lobe.coat.layer, mu) : vec3(0.0);
    vec3 below = OQM_ENABLE_COAT ? mix(vec3(1.0), sqr(1.0 - microfacetAlbedo(lobe.coat.layer, mu)) * lobe.coat.tint,
                                       lobe.coat.weight)
                                 : vec3(1.0);
    vec3 specular = microfacetAlbedo(lobe.specular, mu);
    vec3 diffuse = (1.0 - specular) * lobe.diffuseColor * (1.0 - microfacetAverageAlbedo(lobe.specular));
    return coat + below * (specular + diffuse);
}

// The chances of sampling the coat, the specular interface and the diffuse base.
vec3 oqmLobeProbabilities(OqmAggregateLobe lobe, vec3 wo)
{
    float coat = OQM_ENABLE_COAT ? lobe.coat.weight * maxComponent(microfacetAlbedo(lobe.coat.layer, wo.z)) : 0.0;
    float specular = max(maxComponent(microfacetAlbedo(lobe.specular, wo.z)), lobe.specular.transmission);
    float diffuse = maxComponent(lobe.diffuseColor) * (1.0 - specular);
    float total = coat + specular + diffuse;
    return total > 0.0 ? vec3(coat, specular, diffuse) / total : vec3(0.0, 0.0, 1.0);
}

float microfacetReflectionPdf(MicrofacetLobe lobe, vec3 wo, vec3 wi)
{
    if (wo.z <= 0.0 || wi.z <= 0.0)
        return 0.0;
    vec3 m = normalize(wo + wi);
    return ggxVisibleNormalPdf(wo, m, lobe.alpha) / (4.0 * max(dot(wo, m), 1e-8));
}

float oqmAggregatePdf(OqmAggregateLobe lobe, vec3 wo, vec3 wi)
{
    vec3 p = oqmLobeProbabilities(lobe, wo);
    return p.x * microfacetReflectionPdf(lobe.coat.layer, wo, wi) + p.y * microfacetReflectionPdf(lobe.specular, wo, wi) +
           p.z * cosineHemispherePdf(wi.z);
}

// One-sample MIS over the lobes: pick one, then weigh the sum of all lobes by the mixed density.
BsdfSample oqmAggregateSample(OqmAggregateLobe lobe, vec3 wo, vec4 u)
{
    vec3 p = oqmLobeProbabilities(lobe, wo);
    BsdfSample s;
    if (u.w < p.x) {
        s = microfacetSample(lobe.coat.layer, wo, u.xyz);
        s.lobe = BSDF_LOBE_COATING;
    } else if (u.w < p.x + p.y) {
        s = microfacetSample(lobe.specular, wo, u.xyz);
        if (s.lobe == BSDF_LOBE_SPECULAR_TRANSMISSION) {
            s.pdf *= p.y;
            s.weight = s.pdf > 0.0 ? oqmAggregateEvaluate(lobe, wo, s.wi) * abs(s.wi.z) / s.pdf : vec3(0.0);
            return s;
        }
    } else {
        s.wi = sampleCosineHemisphere(u.xy);
        s.lobe = BSDF_LOBE_DIFFUSE_REFLECTION;
    }
    if (s.wi.z <= 0.0)
        return bsdfSampleNone();
    s.pdf = oqmAggregatePdf(lobe, wo, s.wi);
    s.weight = s.pdf > 0.0 ? oqmAggregateEvaluate(lobe, wo, s.wi) * s.wi.z / s.pdf : vec3(0.0);
    return s;
}

#endif
