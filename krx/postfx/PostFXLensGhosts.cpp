/*
 * Finds the ghosts a lens makes when light reflects off two of its surfaces, and prepares them for
 * the flare passes. computeLensGhosts turns a lens table into a list of surfaces and traces a few
 * paraxial rays through each pair of reflections, on one side of the stop at a time. The final
 * heights give a ghost's position and size, and the coating gives its colour. clusterGhosts then
 * groups ghosts with similar position and size around representatives. fillFlareCompositeBlock
 * expresses each ghost relative to its representative, because only representatives get a kernel.
 */
#include "krx/postfx/PostFXLensGhosts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Zelk::KRX::PostFX {
namespace {

// Position, thickness, index, front and back aperture, front and back radius per element.
const LensPrescription lenses[2] = {
    {12,
     {{0, 2, 1.82223f, 19, 19, 44.199524f, 246.68767f},
      {2.5f, 0.97989166f, 1.62041f, 13.2f, 8.4f, 28.740732f, 4.6429367f},
      {5.523529f, 2.5000746f, 1.652242f, 9.2f, 6.4f, 10.1726465f, 4.6194935f},
      {10.023603f, 2.5344684f, 1.84666f, 9, 9, 14.528637f, -20.362894f},
      {12.990669f, 0, 1, -2, 0, 10000, 0},
      {14.294575f, 1.5f, 1.917613f, 7.4f, 7.4f, -30.5356f, 8.930991f},
      {15.794575f, 1.9557993f, 1.62296f, 7.4f, 7.4f, 8.930991f, -7.4851656f},
      {18.26054f, 1.5f, 1.48656f, 9, 9, 24.789133f, -12.615717f},
      {20.472351f, 2.0521328f, 1.486561f, 9, 9, 11.399333f, -31.829134f},
      {28.224485f, 0.5f, 1.5168f, 8, 9, -8, 10000},
      {28.724485f, 0.4f, 1.5168f, 8, 8, 10000, 10000},
      {29.124485f, 0.1f, 1, 8, 8, 10000, 10000}}},
    {11,
     {{0, 4.4f, 1.65f, 53.2f, 53.2f, 185.36f, -427.66f},
      {4.6f, 4.6f, 1.77f, 47.52f, 47.52f, 63.58f, 156.32f},
      {9.35f, 8.2f, 1.71f, 42.38f, 40.42f, 33.99f, 241.98f},
      {17.71f, 3.2f, 1.72f, 40.42f, 32.32f, 278.09f, 26.41f},
      {29.73f, 0, 1, -7.5f, 0, 10000, 0},
      {33.32f, 2.4f, 1.81f, 29.48f, 28.5f, -101.48f, -52.9f},
      {35.72f, 1.5f, 1.52f, 28.5f, 26.98f, -52.9f, 36.36f},
      {53.52f, 2, 1.81f, 29.28f, 29.28f, -9058, 41.85f},
      {55.52f, 12.4f, 1.81f, 29.28f, 34.96f, 41.85f, -410.77f},
      {68.12f, 5.4f, 1.77f, 37.24f, 37.24f, 73.06f, -122.05f},
      {112.43f, 0.1f, 1, 43.2f, 43.2f, 10000, 10000}}},
};

// One refracting plane on the axis. A negative aperture marks the stop and 0 marks a surface the
// tracer skips, so the sign must survive the copy from the table.
struct Surface {
    double z;
    double radius;
    double aperture;
    double mediumAfter; // the medium between this surface and the next, going forward
};

// Surface 2e is the front of element e, 2e + 1 its back. A back followed by a front at the same
// place with the same radius is one cemented interface: the zero-width gap between them holds
// the second glass, so the back refracts into it and the front changes nothing.
std::vector<Surface> surfacesOf(const LensPrescription& lens)
{
    std::vector<Surface> surfaces;
    // Limits a table's count to 32, and a negative count yields no surfaces.
    const int32_t count = std::clamp(lens.count, 0, 32);
    for (int32_t e = 0; e < count; ++e) {
        const LensElement& element = lens.elements[e];
        surfaces.push_back({element.position, element.frontRadius, element.frontAperture, element.ior});
        double after = 1.0;
        if (e + 1 < count) {
            // Positions are float sums, so they are compared with a tolerance, while the radii are
            // table values and must be equal. In the first lens, element 5 ends at 14.294575 + 1.5
            // = 15.794575 with radius 8.930991, just where element 6 starts, so the two are
            // cemented.
            const LensElement& next = lens.elements[e + 1];
            if (std::abs(next.position - (element.position + element.thickness)) < 1e-5 &&
                next.frontRadius == element.backRadius)
                after = next.ior;
        }
        surfaces.push_back({element.position + element.thickness, element.backRadius, element.backAperture, after});
    }
    return surfaces;
}

// Paraxial ray: height above the axis and slope, the change of height per unit of z. The slope
// keeps this meaning when the ray travels backwards.
struct Ray {
    double h;
    double u;
};

// Gathered along the path. The ratio starts at a huge value so that the first surface with a
// positive aperture replaces it, and the colour starts at 1 because reflections multiply into it.
struct TraceResult {
    double stopRatio = 0;
    double smallestRatio = 1e10;
    double finalHeight = 0;
    float colour[3] = {1, 1, 1};
};

// Carries one ray from surface to surface. The ray, z and result persist between calls, so
// consecutive legs must join up: each begins at the surface where the ray should arrive next.
struct Tracer {
    const std::vector<Surface>& surfaces;
    double coatIOR;
    double coatThickness;
    Ray ray{};
    double z = 0;
    TraceResult result;

    double mediumBefore(size_t i) const { return i == 0 ? 1.0 : surfaces[i - 1].mediumAfter; }

    // Moves to surface i; false for a surface passed over (the stop's back, aperture 0).
    bool reach(size_t i)
    {
        const Surface& surface = surfaces[i];
        if (surface.aperture == 0)
            return false;
        // The distance is signed, so the same line serves both directions. When the ray is already
        // at this surface, nothing moves.
        ray.h += ray.u * (surface.z - z);
        z = surface.z;
        // The stop records how far out the ray crosses it, and the last crossing wins. Other
        // surfaces keep the smallest ratio met so far.
        if (surface.aperture < 0)
            result.stopRatio = std::abs(ray.h) / std::abs(surface.aperture);
        else
            result.smallestRatio = std::min(result.smallestRatio, std::abs(ray.h) / surface.aperture);
        return true;
    }
    void refract(double n1, double n2, double radius)
    {
        // Equal media cancel the first term and leave the slope unchanged, which is how the stop
        // and the front of a cemented pair let rays pass. From air into 1.5 with radius 50, a
        // level ray at height 1 gets a slope of about -0.0067.
        ray.u = ((n1 - n2) / (n2 * radius)) * ray.h + (n1 / n2) * ray.u;
    }
    void reflect(double n0, double n2, double radius)
    {
        float r[3];
        // Has to come before the slope is replaced below, as the reflectance depends on the
        // arriving ray.
        coatingReflectance(ray.u, n0, n2, coatIOR, coatThickness, r);
        for (int c = 0; c < 3; ++c)
            result.colour[c] *= r[c];
        ray.u = (-2.0 / radius) * ray.h - ray.u;
    }
    void forward(size_t from, size_t to, size_t reflectAt)
    {
        for (size_t i = from; i <= to; ++i) {
            if (!reach(i))
                continue;
            if (i == reflectAt)
                reflect(mediumBefore(i), surfaces[i].mediumAfter, surfaces[i].radius);
            else
                refract(mediumBefore(i), surfaces[i].mediumAfter, surfaces[i].radius);
        }
    }
    void backward(size_t from, size_t to, size_t reflectAt)
    {
        // Counts down to and including `to`. The test happens before the decrement, so the
        // unsigned index also ends properly when `to` is 0.
        for (size_t i = from + 1; i-- > to;) {
            if (!reach(i))
                continue;
            // The media are swapped compared with forward, because the ray now arrives from the
            // far side of the surface.
            if (i == reflectAt)
                reflect(surfaces[i].mediumAfter, mediumBefore(i), surfaces[i].radius);
            else
                refract(surfaces[i].mediumAfter, mediumBefore(i), surfaces[i].radius);
        }
    }
};

constexpr size_t kNoSurface = ~size_t{0};

// The ray (h, u) starting at surface `start`, reflected at j and then at k (kNoSurface: no
// reflection), up to the last surface before the sensor.
TraceResult traceGhostRay(const std::vector<Surface>& surfaces, const KRXPostFX_LensFlareDesc& flare, size_t start,
                          Ray ray, size_t j, size_t k)
{
    Tracer tracer{surfaces, flare.coatIOR, flare.coatThickness, ray, surfaces[start].z, {}};
    // The last table entry stands for the sensor, so its two surfaces are left out: 24 surfaces
    // end at index 21. At least two elements are needed, or the subtraction would wrap.
    const size_t last = surfaces.size() - 3;
    // Refracting backwards is the exact inverse of refracting forwards. A ray given at the stop is
    // thus turned into the entering ray that would cross the stop with that height and slope if
    // nothing reflected.
    if (start != 0)
        tracer.backward(start, 0, kNoSurface); // the entering ray, in front of surface 0
    // Discards what the backward leg recorded, so that only the real path counts. The ray and z
    // are kept.
    tracer.result = {};
    if (j == kNoSurface) {
        tracer.forward(0, last, kNoSurface);
    } else {
        // Three legs: up to j and reflect, back to k and reflect, then on to the end. This needs k
        // < j, so that j - 1 is valid and the middle leg reaches k.
        tracer.forward(0, j, j);
        tracer.backward(j - 1, k, k);
        tracer.forward(k + 1, last, kNoSurface);
    }
    tracer.result.finalHeight = tracer.ray.h;
    return tracer.result;
}

} // namespace

const LensPrescription& lensPrescription(uint32_t index)
{
    // An index outside the table falls back to the first lens.
    return lenses[index < 2 ? index : 0];
}

// Reflectance per colour channel of a surface with a single coating layer, from the Fresnel terms
// at its two boundaries. Index 01 is the outer medium to the coating, and 12 is the coating to the
// medium behind it.
void coatingReflectance(double slope, double n0, double n2, double coatIOR, double coatThickness, float out[3])
{
    // At normal incidence the Fresnel ratios are 0/0: a tiny angle gives their limits.
    const double theta0 = std::max(std::atan(std::abs(slope)), 1e-7);
    // Snell's law. The limit of 1 turns an angle beyond the critical one into 90 degrees, where
    // asin would otherwise return NaN.
    const double theta1 = std::asin(std::min(n0 * std::sin(theta0) / coatIOR, 1.0));
    const double theta2 = std::asin(std::min(n0 * std::sin(theta0) / n2, 1.0));
    const double rs01 = -std::sin(theta0 - theta1) / std::sin(theta0 + theta1);
    const double rp01 = std::tan(theta0 - theta1) / std::tan(theta0 + theta1);
    const double ts01 = 2 * std::sin(theta1) * std::cos(theta0) / std::sin(theta0 + theta1);
    const double tp01 = ts01 * std::cos(theta0 - theta1);
    const double rs12 = -std::sin(theta1 - theta2) / std::sin(theta1 + theta2);
    const double rp12 = std::tan(theta1 - theta2) / std::tan(theta1 + theta2);
    const double ris = ts01 * ts01 * rs12, rip = tp01 * tp01 * rp12;
    // One wavelength per output channel. The coating thickness is divided by it and so must be in
    // the same unit.
    const double wavelengths[3] = {650, 510, 475};
    for (int c = 0; c < 3; ++c) {
        const double phi = M_PI * coatThickness *
                           (std::sqrt(std::tan(theta1) + 1) - std::tan(theta1) * std::sin(theta0)) / wavelengths[c];
        // Adds the wave from the first boundary and the one from the second with phase difference
        // phi, for both polarisations, and takes the mean of the two.
        out[c] = static_cast<float>(0.5 * (rs01 * rs01 + ris * ris + 2 * rs01 * ris * std::cos(phi) + rp01 * rp01 +
                                           rip * rip + 2 * rp01 * rip * std::cos(phi)));
    }
}

// Every ghost comes from four traces of the same reflection pair. The order of the list depends
// only on the lens, so indices into it stay valid while the lens stays the same.
std::vector<LensGhost> computeLensGhosts(const KRXPostFX_LensFlareDesc& flare)
{
    const LensPrescription& lens = lensPrescription(flare.lensIndex);
    const std::vector<Surface> surfaces = surfacesOf(lens);
    const int32_t count = static_cast<int32_t>(surfaces.size() / 2);
    if (count < 2)
        return {};
    int32_t stopElement = 0;
    // The first element with a front aperture of 0 or less is the stop, which is element 4 in both
    // tables. The sensor entry at the end is not considered.
    for (int32_t e = 0; e + 1 < count; ++e)
        if (lens.elements[e].frontAperture <= 0) {
            stopElement = e;
            break;
        }
    const size_t stop = 2 * static_cast<size_t>(stopElement);
    const double sensor = lens.elements[count - 1].backAperture;
    const double stopSize = std::abs(lens.elements[stopElement].frontAperture);
    const double slope = 0.1;
    // The direct path without reflections, used as the unit for ghost positions.
    const double reference =
        traceGhostRay(surfaces, flare, stop, {0, slope}, kNoSurface, kNoSurface).finalHeight;

    std::vector<std::pair<size_t, size_t>> paths;
    // Both reflections lie in front of the stop. With the stop at surface 8, j runs from 1 to 7
    // and gives 28 pairs. The test adds to j instead of subtracting from stop, so a stop of 0
    // gives none.
    for (size_t j = 1; j + 1 <= stop; ++j)
        for (size_t k = 0; k < j; ++k)
            paths.push_back({j, k});
    // Both reflections lie behind the stop, whose own two surfaces are skipped. With 24 surfaces,
    // j runs from 11 to 21 and k starts at 10, giving 66 pairs, or 94 in total for the first lens.
    for (size_t j = stop + 3; j + 3 <= surfaces.size(); ++j)
        for (size_t k = stop + 2; k < j; ++k)
            paths.push_back({j, k});

    std::vector<LensGhost> ghosts;
    for (const auto& [j, k] : paths) {
        const TraceResult s = traceGhostRay(surfaces, flare, stop, {0, slope}, j, k);
        const TraceResult xPlus = traceGhostRay(surfaces, flare, 0, {0.1, 0}, j, k);
        const TraceResult xMinus = traceGhostRay(surfaces, flare, 0, {-0.1, 0}, j, k);
        // This ray supplies only the colour. It is set off the axis because a ray along the axis
        // would meet each surface with slope 0.
        const TraceResult q = traceGhostRay(surfaces, flare, stop, {0.25 * stopSize * flare.alpha, 0}, j, k);
        LensGhost ghost{};
        ghost.p = static_cast<float>(s.finalHeight / reference);
        // Half the spread of the two parallel rays, per unit of entry height and sensor size.
        // Final heights of 0.05 and -0.05 with a sensor value of 8 give 0.05 / 0.8 = 0.0625.
        ghost.m = static_cast<float>(std::abs(xMinus.finalHeight - xPlus.finalHeight) * 0.5 / (0.1 * sensor));
        ghost.k = flare.apertureScale * ghost.m * 0.2f / flare.camera.aperture;
        // For pairs behind the stop this is about 0, since the ray crosses the stop at its centre
        // before it reflects. Pairs in front of the stop move the crossing away from the centre.
        ghost.s = static_cast<float>(s.stopRatio);
        ghost.smallest = static_cast<float>(s.smallestRatio);
        std::copy_n(q.colour, 3, ghost.reflectance);
        ghosts.push_back(ghost);
    }
    return ghosts;
}

namespace {

struct Point {
    float x, y;
};

float distanceSquared(Point a, Point b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// The nearest of the points; the lowest index on equal distances.
uint32_t nearest(Point p, const std::vector<Point>& points)
{
    uint32_t best = 0;
    for (uint32_t i = 1; i < points.size(); ++i)
        if (distanceSquared(p, points[i]) < distanceSquared(p, points[best]))
            best = i;
    return best;
}

} // namespace

// k-means over position and size. The result has exactly k representatives, where k is at most the
// number of ghosts, and one cluster index per ghost. No ghosts or no clusters give empty lists.
GhostClusters clusterGhosts(const std::vector<LensGhost>& ghosts, uint32_t clusterCount)
{
    GhostClusters clusters;
    const uint32_t k = std::min<uint32_t>(clusterCount, static_cast<uint32_t>(ghosts.size()));
    if (k == 0)
        return clusters;
    std::vector<Point> points;
    // Size counts ten times as much as position in the distances: a difference of 0.01 in m weighs
    // like 0.1 in p.
    for (const LensGhost& ghost : ghosts)
        points.push_back({ghost.p, 10 * ghost.m});
    // Starting from the first k ghosts instead of random ones makes the same input give the same
    // clusters.
    std::vector<Point> centroids(points.begin(), points.begin() + k);
    // Lloyd's iterations converge in a few dozen steps; the bound only guards against a cycle.
    for (int iteration = 0; iteration < 10000; ++iteration) {
        std::vector<Point> sums(k, {0, 0});
        std::vector<uint32_t> counts(k, 0);
        for (const Point& p : points) {
            const uint32_t c = nearest(p, centroids);
            sums[c].x += p.x;
            sums[c].y += p.y;
            ++counts[c];
        }
        // Starts as a copy, so a cluster that attracted no points keeps its centre and the
        // division by a zero count is avoided.
        std::vector<Point> next = centroids;
        for (uint32_t c = 0; c < k; ++c)
            if (counts[c])
                next[c] = {sums[c].x / static_cast<float>(counts[c]), sums[c].y / static_cast<float>(counts[c])};
        const bool unchanged = std::memcmp(next.data(), centroids.data(), k * sizeof(Point)) == 0;
        centroids = next;
        if (unchanged)
            break;
    }
    std::vector<Point> representativePoints;
    // A centroid is an average and belongs to no real ghost, so the closest ghost stands in for
    // it.
    for (const Point& centroid : centroids) {
        clusters.representatives.push_back(nearest(centroid, points));
        representativePoints.push_back(points[clusters.representatives.back()]);
    }
    // Ghosts are assigned again, this time to representatives, because those define the kernels.
    // If two representatives coincide, the lower cluster index gets the ghosts.
    for (const Point& p : points)
        clusters.clusterOf.push_back(nearest(p, representativePoints));
    return clusters;
}

// The cluster indices must refer to this same ghost list. Entries past the last ghost stay zero
// from the initial clear.
void fillFlareCompositeBlock(const KRXPostFX_LensFlareDesc& flare, const std::vector<LensGhost>& ghosts,
                             const GhostClusters& clusters, FlareCompositeBlock* block)
{
    std::memset(block, 0, sizeof *block);
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(ghosts.size()), 256);
    block->nbGhosts = static_cast<int32_t>(count);
    block->vignetting = flare.vignetting;
    block->occlusionSmoothness = flare.occlusionSmoothness;
    for (uint32_t g = 0; g < count && g < clusters.clusterOf.size(); ++g) {
        const uint32_t c = clusters.clusterOf[g];
        const LensGhost& ghost = ghosts[g];
        const LensGhost& representative = ghosts[clusters.representatives[c]];
        const float pr = nonZeroPositionFactor(representative.p);
        const float sign = pr >= 0 ? 1.0f : -1.0f;
        block->clusterId[g][0] = static_cast<int32_t>(c);
        // sign / pr equals 1 / |pr|, so a negative representative position does not flip the
        // result. With p = 0.5, pr = -0.25 and k = 0.25 this is 0.5 / 0.25 / 0.5 = 4.
        block->padding[g][0] = ghost.p * sign / pr / (std::abs(pr) + representative.k);
        // Scales brightness by the squared ratio of the two positions: p = 0.5 against pr = -0.25
        // gives a factor of 4, and equal positions leave just level times reflectance.
        for (int ch = 0; ch < 3; ++ch)
            block->reflectance[g][ch] = flare.level * ghost.p * ghost.p / (pr * pr) * ghost.reflectance[ch];
        block->aperturePosition[g][0] = flare.occlusionScale * ghost.s;
    }
}

} // namespace Zelk::KRX::PostFX
