// The standard material's interface coefficients: dielectric or metal Fresnel with thin-film interference.
#ifndef OQM_REFLECTION_TRANSMISSION_COEFFICIENT_H
#define OQM_REFLECTION_TRANSMISSION_COEFFICIENT_H

#include "include/bsdf/ior_reflection_coefficient.h"
#include "include/bsdf/reflection_transmission_coefficient_structs.h"

// Reflectance of a thin film of `thickness` nm and index `filmIor` on a base of index `baseIor`,
// from the Airy sum of the two interfaces at three wavelengths (red, green, blue).
vec3 thinFilmReflectance(float cosThetaI, float thickness, float filmIor, float baseIor)
{
    float r01 = fresnelDielectric(cosThetaI, filmIor);
    float sin2T = (1.0 - cosThetaI * cosThetaI) / (filmIor * filmIor);
    if (sin2T >= 1.0)
        return vec3(1.0);
    float cosThetaT = sqrt(1.0 - sin2T);
    float r12 = fresnelDielectric(cosThetaT, baseIor / filmIor);
    const vec3 wavelengths = vec3(650.0, 532.0, 450.0);
    vec3 phase = 4.0 * PI * filmIor * thickness * cosThetaT / wavelengths;
    float a = sqrt(r01 * r12);
    vec3 numerator = r01 + r12 - 2.0 * a * cos(phase);
    vec3 denominator = 1.0 + r01 * r12 - 2.0 * a * cos(phase);
    return clamp(numerator / denominator, 0.0, 1.0);
}

ReflectionTransmission oqmInterface(float cosThetaI, float ior, vec3 specularTint, float metalness, vec3 baseColor,
                                    float filmThickness, float filmIor)
{
    vec3 dielectric = vec3(fresnelDielectric(cosThetaI, ior));
    if (filmThickness > 0.0)
        dielectric = thinFilmReflectance(cosThetaI, filmThickness, filmIor, ior);
    dielectric *= specularTint;
    vec3 metal = fresnelSchlick(cosThetaI, baseColor, vec3(1.0));
    ReflectionTransmission rt;
    rt.reflection = mix(dielectric, metal, metalness);
    rt.transmission = (vec3(1.0) - dielectric) * (1.0 - metalness);
    return rt;
}

#endif
