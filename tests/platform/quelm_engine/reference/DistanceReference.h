#pragma once
// A plain double-precision version of the distance kernel, for comparison.

#include "tests/platform/quelm_engine/reference/ReferenceImage.h"

#include <cstdint>

namespace QuelmReference {

struct DistanceCase {
    int metric = 0;            // 0 Euclidean, 1 Manhattan, 2 Chebyshev
    double maxDistance = 10.0; // reference units
    double px = 1.0;           // pixels per reference unit
    double py = 1.0;
    bool wrapX = false;
    bool wrapY = false;
    bool combine = true;
};

// Brute force: every pixel against every source pixel (mask gray >= 0.5) in row order, so
// the first of equally near sources (lowest row, then column) is kept. Offsets go the
// shorter way round a wrapping axis and are measured in reference units (dx / px, dy / py).
// d = D / maxDistance (0: 0 at sources, infinite elsewhere). Without a source the result is
// clamp(1 - d, 0, 1) in `channels` channels (colour: (v, v, v, 1)); with one it is the
// source at the nearest source pixel (colour or gray by `channels`) times clamp(1 - d, 0, 1)
// when combining, or as it is where d < 1 and 0 elsewhere.
RefImage distance(const RefImage& mask, const RefImage* source, uint32_t channels, const DistanceCase& settings);

} // namespace QuelmReference
