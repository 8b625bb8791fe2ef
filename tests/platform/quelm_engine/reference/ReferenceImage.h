#pragma once
// The image of doubles the reference versions of the kernels read and compute.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <cstdint>
#include <vector>

namespace QuelmReference {

// A plain image of doubles: what a reference implementation reads and computes. Colour
// images have 4 channels a texel, gray ones 1; row 0 at the top.
struct RefImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 1;
    std::vector<double> values;

    RefImage() = default;
    RefImage(uint32_t w, uint32_t h, uint32_t c) : width(w), height(h), channels(c), values(std::size_t(w) * h * c) {}

    double& at(uint32_t x, uint32_t y, uint32_t c) { return values[(std::size_t(y) * width + x) * channels + c]; }
    double at(uint32_t x, uint32_t y, uint32_t c) const { return values[(std::size_t(y) * width + x) * channels + c]; }
    // As colour: gray v reads as (v, v, v, 1).
    double color(uint32_t x, uint32_t y, uint32_t c) const
    {
        if (channels == 4)
            return at(x, y, c);
        return c == 3 ? 1.0 : at(x, y, 0);
    }
    // As gray: colour reads as (r + g + b) / 3.
    double gray(uint32_t x, uint32_t y) const
    {
        if (channels == 1)
            return at(x, y, 0);
        return (at(x, y, 0) + at(x, y, 1) + at(x, y, 2)) / 3.0;
    }
};

// The engine image's values as the engine reads them (8-bit / 255, 16-bit / 65535).
RefImage fromEngine(const Vornik::QuelmCpu::NodeImage& image);

} // namespace QuelmReference
