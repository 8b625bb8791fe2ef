#pragma once
// The distance kernel: exact distance to the mask's sources in three metrics, tiling-aware.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <cstdint>

namespace Vornik::QuelmCpu {

enum class DistanceMetric : uint8_t { Euclidean = 0, Manhattan = 1, Chebyshev = 2 };

// Distance to the mask's sources (pixels whose mask gray is at least 0.5), exact:
//   with dx, dy the pixel offsets between pixel centres (the shorter way round on a wrapping
//   axis), ex = |dx| / Px, ey = |dy| / Py in reference units,
//   D = min over sources of sqrt(ex^2 + ey^2) (Euclidean), ex + ey (Manhattan), max(ex, ey)
//   (Chebyshev); the nearest source is the one of least D, ties to the lowest row, then column.
//   d = D / maxDistance (maxDistance 0: d = 0 at sources, infinite elsewhere; no source at all:
//   infinite everywhere).
//   Without a source image: out = clamp(1 - d, 0, 1) (colour stores take (v, v, v, 1)).
//   With one: c = the source at the nearest source pixel (colour or gray as the output);
//   combine: out = c clamp(1 - d, 0, 1) on all channels; else out = c where d < 1, else 0.
// Linear in the pixel count: a column pass finds each pixel's nearest source row per column,
// then a row pass takes the lower envelope over columns (parabolas for Euclidean, a two-way
// sweep for Manhattan, flat-bottomed cones for Chebyshev, whose many ties are settled on the
// border of the square of radius D).
struct DistanceSettings {
    DistanceMetric metric = DistanceMetric::Euclidean;
    double maxDistance = 10.0; // "distance", in reference units
    double px = 1.0;           // pixels per reference unit
    double py = 1.0;
    bool wrapX = false;
    bool wrapY = false;
    bool combine = true;
};

// mask, source (may be null) and output have the same size.
void renderDistance(const NodeImage& mask, const NodeImage* source, NodeImage& output, const DistanceSettings& settings);

} // namespace Vornik::QuelmCpu
