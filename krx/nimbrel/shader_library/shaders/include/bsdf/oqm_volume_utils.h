// The interior of a transmissive standard material: Beer-Lambert absorption and subsurface media.
#ifndef OQM_VOLUME_UTILS_H
#define OQM_VOLUME_UTILS_H

#include "include/volume_homogeneous.h"

// The absorption that makes light crossing `depth` units come out with `color`.
vec3 absorptionFromTransmissionColor(vec3 color, float depth)
{
    return -log(clamp(color, vec3(1e-4), vec3(1.0))) / max(depth, 1e-4);
}

// Transmittance through a thin slab seen at cos(theta) (thin-walled transmission).
vec3 thinSlabTransmittance(vec3 color, float cosThetaT)
{
    return pow(clamp(color, vec3(0.0), vec3(1.0)), vec3(1.0 / max(abs(cosThetaT), 0.05)));
}

#endif
