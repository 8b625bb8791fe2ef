#pragma once
// Lens flare's ghosts: light reflected twice inside one of the built-in lens systems, traced
// with a paraxial model. Each ghost gets its place, size and coating colour; ghosts of similar
// place and size share a cluster whose kernel stands for all of them.
#include <cstdint>
#include <vector>

#include "krx/postfx/PostFXDescs.h"

namespace Zelk::KRX::PostFX {

struct LensElement {
    float position;
    float thickness;
    float ior;
    float frontAperture; // 0 or negative: the aperture stop, of size |frontAperture|
    float backAperture;
    float frontRadius;
    float backRadius;
};

// 225 floats: the element count, then up to 32 elements; the last element stands for the
// sensor, its back aperture being the sensor size.
struct LensPrescription {
    int32_t count;
    LensElement elements[32];
};
static_assert(sizeof(LensPrescription) == 225 * 4);

// In the order of the lens names: "Elphel Eyesis", "Canon EF85mm f1.8 USM".
const LensPrescription& lensPrescription(uint32_t index);

struct LensGhost {
    float p;        // image height of the reference ray over the unreflected image height
    float k;        // kernel scale
    float m;        // size relative to the sensor
    float s;        // stop ratio
    float smallest; // smallest ratio of ray height to aperture over the other surfaces
    float reflectance[3];
};

// Reflectance of a thin-film coating for the slope's incidence angle, per wavelength
// 650, 510 and 475 nm; n0 is the incident medium, n2 the other one.
void coatingReflectance(double slope, double n0, double n2, double coatIOR, double coatThickness, float out[3]);

// The ghosts of the description's lens (index 0 or 1; other values use lens 0), in path order.
std::vector<LensGhost> computeLensGhosts(const KRXPostFX_LensFlareDesc& flare);

// A ghost's position factor kept away from 0, so that the kernel scales and placements that
// divide by it stay finite.
inline float nonZeroPositionFactor(float p)
{
    return p > -1e-6f && p < 1e-6f ? (p < 0 ? -1e-6f : 1e-6f) : p;
}

// K-means of the points (p, 10·m) into `clusterCount` clusters: the representative ghost of
// every cluster and the cluster of every ghost.
struct GhostClusters {
    std::vector<uint32_t> representatives;
    std::vector<uint32_t> clusterOf;
};
GhostClusters clusterGhosts(const std::vector<LensGhost>& ghosts, uint32_t clusterCount);

// The flare composite pass's `DataBlock` (std140, 16400 bytes).
struct FlareCompositeBlock {
    int32_t nbGhosts;
    float vignetting;
    float occlusionSmoothness;
    uint32_t padding0;
    int32_t clusterId[256][4];
    float reflectance[256][4];
    float padding[256][4];
    float aperturePosition[256][4];
};
static_assert(sizeof(FlareCompositeBlock) == 16400);

void fillFlareCompositeBlock(const KRXPostFX_LensFlareDesc& flare, const std::vector<LensGhost>& ghosts,
                             const GhostClusters& clusters, FlareCompositeBlock* block);

} // namespace Zelk::KRX::PostFX
