// What every lobe shares: the sample record and the local-frame cosines (normal = +Z).
#ifndef LOBE_UTILS_H
#define LOBE_UTILS_H

#include "include/bsdf_lobe_type.h"
#include "include/math.h"

struct BsdfSample {
    vec3 wi;      // local sampled direction
    vec3 weight;  // f cos / pdf
    float pdf;
    uint lobe;    // BSDF_LOBE_
};

BsdfSample bsdfSampleNone() { return BsdfSample(vec3(0.0, 0.0, 1.0), vec3(0.0), 0.0, BSDF_LOBE_NONE); }

float cosTheta(vec3 w) { return w.z; }
float absCosTheta(vec3 w) { return abs(w.z); }
bool sameHemisphere(vec3 a, vec3 b) { return a.z * b.z > 0.0; }
vec3 reflectLocal(vec3 wo, vec3 m) { return 2.0 * dot(wo, m) * m - wo; }

// Refraction of wo about m with eta = n_outside / n_inside along wo's side; false at total
// internal reflection.
bool refractLocal(vec3 wo, vec3 m, float eta, out vec3 wi)
{
    float c = dot(wo, m);
    float k = 1.0 - eta * eta * (1.0 - c * c);
    if (k <= 0.0) {
        wi = vec3(0.0);
        return false;
    }
    wi = -eta * wo + (eta * c - sign(c) * sqrt(k)) * m;
    return true;
}

#endif
