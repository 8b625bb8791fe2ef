// The standard material's BSDF: its record turned into the layered lobes, evaluated in a shading frame.
#ifndef OQM_BSDF_H
#define OQM_BSDF_H

#include "common/interop_types/ostrell_standard_material.h"
#include "include/bsdf/oqm_aggregate_lobe.h"
#include "include/bsdf/oqm_dispersion_utils.h"
#include "include/bsdf/oqm_reflection_transmission_coefficient.h"
#include "include/bsdf/oqm_volume_utils.h"
#include "include/shading_point.h"

// Folds a material record and its textured inputs into one layered lobe, stored with the shading
// frame and the emission. Evaluation and sampling rotate world directions into that frame, where z
// is the cosine to the normal, and hand them to the aggregate functions. Neither adds the
// emission.
struct OqmBsdf {
    OqmAggregateLobe lobe;
    Basis frame;
    vec3 emission;
};

// `baseColor`, `roughness`, `metalness` and `specularWeight` come after texturing.
OqmBsdf makeOqmBsdf(OstrellStandardMaterial material, Basis frame, vec3 baseColor, float roughness, float metalness,
                    vec3 emission, float cosThetaO)
{
    // At an index of exactly 1, straight-through light would make wo + eta * wi zero in
    // microfacetTransmission, which cannot be normalized.
    float ior = max(material.specularParams.z, 1.0001);
    float specularWeight = material.specularColor.a;
    float transmission = OQM_ENABLE_TRANSMISSION ? material.transmissionColor.a * (1.0 - metalness) : 0.0;
    vec3 dielectricF0 = vec3(sqr((ior - 1.0) / (ior + 1.0))) * material.specularColor.rgb * specularWeight;
    // The film is evaluated at the viewing cosine and then used as f0, so the result holds only
    // for the view behind cosThetaO.
    if (OQM_ENABLE_THIN_FILM && material.sheenParams.y > 0.0)
        dielectricF0 = thinFilmReflectance(max(cosThetaO, 0.0), material.sheenParams.y, material.sheenParams.z, ior) *
                       material.specularColor.rgb * specularWeight;
    OqmAggregateLobe lobe;
    lobe.specular = MicrofacetLobe(ggxAlpha(roughness, material.specularParams.y), roughness, ior,
                                   mix(dielectricF0, baseColor, metalness),
                                   mix(vec3(specularWeight), vec3(1.0), metalness), transmission);
    // Metalness 0.5 with transmission alpha 0.5 gives transmission 0.25, leaving the diffuse base
    // 0.5 * 0.75 = 0.375.
    lobe.diffuseColor = baseColor * material.baseColor.a * (1.0 - metalness) * (1.0 - transmission);
    lobe.transmissionColor = material.transmissionColor.rgb;
    lobe.coat = makeCoatingLobe(material.coatColor.a, material.coatColor.rgb, material.coatParams.x,
                                max(material.coatParams.y, 1.0001));
    lobe.sheen = SheenLobe(material.sheenColor.rgb * material.sheenColor.a, material.sheenParams.x);
    return OqmBsdf(lobe, frame, emission);
}

// f(wo, wi) cos(theta_i) for world directions.
vec3 oqmBsdfEvaluateCos(OqmBsdf bsdf, vec3 toViewer, vec3 toLight)
{
    vec3 wo = toLocal(bsdf.frame, toViewer);
    vec3 wi = toLocal(bsdf.frame, toLight);
    // Refracted directions have negative wi.z, hence abs.
    return oqmAggregateEvaluate(bsdf.lobe, wo, wi) * abs(wi.z);
}

BsdfSample oqmBsdfSample(OqmBsdf bsdf, vec3 toViewer, vec4 u)
{
    // The weight already includes the cosine and the division by pdf.
    BsdfSample s = oqmAggregateSample(bsdf.lobe, toLocal(bsdf.frame, toViewer), u);
    s.wi = toWorld(bsdf.frame, s.wi);
    return s;
}

#endif
