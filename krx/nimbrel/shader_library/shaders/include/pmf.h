// Probability mass functions over the texels of an environment image and their densities.
#ifndef PMF_H
#define PMF_H

#include "include/constants.h"

// The solid-angle density of direction sampling through an equirectangular image whose texel
// (x, y) was chosen with probability `mass`: the texel covers (2 pi / W)(pi / H) sin(theta) of
// the sphere.
float equirectangularSolidAnglePdf(float mass, uint width, uint height, float sinTheta)
{
    if (sinTheta <= 0.0)
        return 0.0;
    return mass * float(width) * float(height) / (2.0 * PI * PI * sinTheta);
}

// The mass of texel row y of H under a luminance L, before normalisation: L sin(theta_y).
float unnormalizedMass(float luminanceValue, uint y, uint height)
{
    return luminanceValue * sin(PI * (float(y) + 0.5) / float(height));
}

#endif
