// The exact Fresnel reflectance of dielectric and conducting interfaces.
#ifndef IOR_REFLECTION_COEFFICIENT_H
#define IOR_REFLECTION_COEFFICIENT_H

#include "include/complex.h"
#include "include/math.h"

// Unpolarised reflectance of a dielectric for cos(theta_i) and eta = n_t / n_i; 1 at total
// internal reflection.
float fresnelDielectric(float cosThetaI, float eta)
{
    cosThetaI = clamp(cosThetaI, -1.0, 1.0);
    if (cosThetaI < 0.0) {
        eta = 1.0 / eta;
        cosThetaI = -cosThetaI;
    }
    float sin2ThetaT = (1.0 - cosThetaI * cosThetaI) / (eta * eta);
    if (sin2ThetaT >= 1.0)
        return 1.0;
    float cosThetaT = sqrt(1.0 - sin2ThetaT);
    float parallel = (eta * cosThetaI - cosThetaT) / (eta * cosThetaI + cosThetaT);
    float perpendicular = (cosThetaI - eta * cosThetaT) / (cosThetaI + eta * cosThetaT);
    return 0.5 * (parallel * parallel + perpendicular * perpendicular);
}

// Unpolarised reflectance of a conductor of complex index eta + i k (one channel).
float fresnelConductor(float cosThetaI, float eta, float k)
{
    vec2 n = vec2(eta, k);
    float c = clamp(cosThetaI, 0.0, 1.0);
    vec2 sin2T = complexDiv(vec2(1.0 - c * c, 0.0), complexMul(n, n));
    vec2 cosT = complexSqrt(vec2(1.0, 0.0) - sin2T);
    vec2 nc = n * c;
    vec2 rParallel = complexDiv(nc - cosT, nc + cosT);
    vec2 ncT = complexMul(n, cosT);
    vec2 rPerpendicular = complexDiv(vec2(c, 0.0) - ncT, vec2(c, 0.0) + ncT);
    return 0.5 * (complexAbs2(rParallel) + complexAbs2(rPerpendicular));
}

vec3 fresnelSchlick(float cosThetaI, vec3 f0, vec3 f90)
{
    return f0 + (f90 - f0) * pow5(1.0 - clamp(cosThetaI, 0.0, 1.0));
}

// The hemispherical average of Schlick's Fresnel, for energy compensation.
vec3 fresnelSchlickAverage(vec3 f0, vec3 f90) { return f0 + (f90 - f0) / 21.0; }

#endif
