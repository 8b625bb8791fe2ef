// A homogeneous participating medium: transmittance, distance sampling and phase function.
#ifndef VOLUME_HOMOGENEOUS_H
#define VOLUME_HOMOGENEOUS_H

#include "include/constants.h"

struct HomogeneousVolume {
    vec3 absorption; // sigma_a per unit length
    vec3 scattering; // sigma_s per unit length
    float anisotropy; // Henyey-Greenstein g
};

vec3 volumeExtinction(HomogeneousVolume v) { return v.absorption + v.scattering; }

vec3 volumeTransmittance(HomogeneousVolume v, float distance)
{
    return exp(-volumeExtinction(v) * distance);
}

// A free-flight distance drawn along one channel's extinction, density sigma exp(-sigma t).
float sampleVolumeDistance(HomogeneousVolume v, uint channel, float u)
{
    float sigma = volumeExtinction(v)[channel];
    return sigma > 0.0 ? -log(1.0 - u) / sigma : 1e30;
}

float henyeyGreenstein(float cosTheta, float g)
{
    float denominator = 1.0 + g * g - 2.0 * g * cosTheta;
    return INV_FOUR_PI * (1.0 - g * g) / (denominator * sqrt(max(denominator, 1e-12)));
}

// The albedo and mean free path of a subsurface colour and radius (Christensen-Burley's fit).
HomogeneousVolume volumeFromSubsurface(vec3 albedo, vec3 radius)
{
    vec3 a = clamp(albedo, vec3(0.0), vec3(0.999));
    vec3 s = 1.85 - a + 7.0 * pow(abs(a - 0.8), vec3(3.0));
    vec3 extinction = 1.0 / max(radius * s, vec3(1e-6));
    return HomogeneousVolume(extinction * (1.0 - a), extinction * a, 0.0);
}

#endif
