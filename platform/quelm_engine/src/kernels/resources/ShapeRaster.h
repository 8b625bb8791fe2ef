#pragma once
// Coverage of triangle strips and one-pixel polylines on a pixel grid.

#include "platform/quelm_engine/src/kernels/resources/ShapeList.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornik::QuelmCpu {

// Coverage of shapes on a W x H pixel grid, row 0 at the top; shape points are in UV, so
// point (x, y) lies at pixel position (x W, y H) and pixel (i, j) spans [i, i + 1] x [j, j + 1].
// - Strips: 4 x 4 supersampling; sample (a, b) of pixel (i, j) sits at
//   (i + (a + 0.5) / 4, j + (b + 0.5) / 4); a sample is covered when it lies inside or on the
//   edge of a non-degenerate triangle; coverage = covered samples / 16.
// - Polylines: one pixel wide, coverage = clamp(1 - d, 0, 1) with d the distance in pixels
//   from the pixel centre to the nearest segment.
// The union of several shapes ORs their strip samples and takes the maximum with their
// polyline coverage, so abutting triangles and overlapping shapes never count twice.
class ShapeRaster {
public:
    ShapeRaster(const ShapeList& list, uint32_t width, uint32_t height);
    ~ShapeRaster();
    ShapeRaster(const ShapeRaster&) = delete;
    ShapeRaster& operator=(const ShapeRaster&) = delete;

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    std::size_t shapeCount() const;
    // Rows [first, last) that a shape can touch (first == last when it misses the image).
    void shapeRows(std::size_t shape, uint32_t& first, uint32_t& last) const;

    // Coverage of one shape over rows [first, last): width floats a row into coverage.
    void shapeCoverage(std::size_t shape, uint32_t first, uint32_t last, float* coverage) const;
    // Coverage of the union of every shape over rows [first, last).
    void unionCoverage(uint32_t first, uint32_t last, float* coverage) const;

private:
    struct Prepared;
    uint32_t width_;
    uint32_t height_;
    std::unique_ptr<Prepared> prepared_;
};

// The union coverage of all shapes of the list (paints ignored; blend masks), W x H floats
// row by row, computed in parallel rows.
std::vector<float> rasteriseCoverage(const ShapeList& list, uint32_t width, uint32_t height);

} // namespace Vornik::QuelmCpu
