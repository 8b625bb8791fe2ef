#pragma once
// An image as floats in a fixed channel count, the spatial kernels' working form.

#include "platform/quelm_engine/src/image/NodeImage.h"
#include "platform/quelm_engine/src/image/ImageSampler.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace Vornik::QuelmCpu {

// An image as floats in a fixed channel count (1 gray, 4 colour), the working form of the
// spatial kernels: they read their inputs in the channel count of their output, so a gray
// input of a colour node reads as (v, v, v, 1) and a colour input of a gray one as
// (r + g + b) / 3, and quantise only once, when the result is stored. A plane either owns
// its floats or views the pixels of a float store of the same channel count.
class FloatPlane {
public:
    FloatPlane() = default;
    // Uninitialised: every kernel writes all of its plane before reading it.
    FloatPlane(uint32_t width, uint32_t height, uint32_t channels);
    // The image's own pixels (a float store of `channels` channels), not a copy.
    static FloatPlane view(float* rows, uint32_t width, uint32_t height, uint32_t channels);
    // A copy always owns its floats.
    FloatPlane(const FloatPlane& other);
    FloatPlane& operator=(const FloatPlane& other);
    FloatPlane(FloatPlane&&) noexcept = default;
    FloatPlane& operator=(FloatPlane&&) noexcept = default;

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 1;

    std::size_t size() const { return std::size_t(width) * height * channels; }
    std::size_t rowFloats() const { return std::size_t(width) * channels; }
    float* data() { return values_.get(); }
    const float* data() const { return values_.get(); }
    float* row(uint32_t y) { return data() + y * rowFloats(); }
    const float* row(uint32_t y) const { return data() + y * rowFloats(); }
    const float* texel(uint32_t x, uint32_t y) const { return row(y) + std::size_t(x) * channels; }

private:
    struct Free {
        bool owned; // false for views
        void operator()(float* values) const;
    };
    std::unique_ptr<float[], Free> values_;
};

// The image in the given channel count (1 or 4) as a copy the caller may change, rows in
// parallel.
FloatPlane loadPlane(const NodeImage& image, uint32_t channels);
// The same for reading only (do not write to it): float stores of that channel count are
// viewed in place.
FloatPlane readPlane(const NodeImage& image, uint32_t channels);
// Where a kernel writes its result: the output's own pixels for float stores, else a new
// plane of its size and channel count; storePlane then finishes the output.
FloatPlane outputPlane(NodeImage& output);
// The plane into an image of the same size and channel count (nothing to do when the
// plane views that image).
void storePlane(const FloatPlane& plane, NodeImage& image);

// A texel index on an axis of size texels: modulo the size when the axis wraps, else
// clamped to the edge.
inline uint32_t addressTexel(int64_t index, uint32_t size, bool wrap)
{
    if (index >= 0 && index < int64_t(size)) // the common case, without a division
        return static_cast<uint32_t>(index);
    if (wrap) {
        const int64_t r = index % int64_t(size);
        return static_cast<uint32_t>(r < 0 ? r + size : r);
    }
    return index < 0 ? 0u : index >= int64_t(size) ? size - 1 : static_cast<uint32_t>(index);
}

// Texel (x, y) of the plane, each index addressed by the tiling mode of its axis.
inline const float* addressedTexel(const FloatPlane& plane, int64_t x, int64_t y, SampleAddressing addressing)
{
    return plane.texel(addressTexel(x, plane.width, addressing.wrapX), addressTexel(y, plane.height, addressing.wrapY));
}

// An integer store read texel by texel as floats, converted as loadRow converts its rows
// (code / 255 for RGBA8 as colour, code / 65535 for Gray16 as gray): kernels that read their
// input at random sample it without a float copy of the whole image, which at 8192 x 8192
// RGBA8 was 1 GiB beside the image's 256 MiB.
class CodePlane {
public:
    // Only for those two stores in their own channel count; nullopt for any other.
    static std::optional<CodePlane> of(const NodeImage& image, uint32_t channels);

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 1;

private:
    friend void samplePlane(const CodePlane&, double, double, SampleFilter, SampleAddressing, float*);
    explicit CodePlane(const NodeImage& image) : image_(&image) {}
    const NodeImage* image_ = nullptr;
};

// Runs body(source) with the input as a sampled source in the given channel count: an
// integer store in place (CodePlane), any other as floats (readPlane).
template <class Body>
void withSampledSource(const NodeImage& input, uint32_t channels, const Body& body)
{
    if (const auto codes = CodePlane::of(input, channels))
        body(*codes);
    else
        body(readPlane(input, channels));
}

// Reads the plane at UV (u, v) into out (plane.channels floats) with the rules of the image
// sampler: nearest = texel (floor(u w), floor(v h)); bilinear between texel centres from
// floor(u w - 0.5) and the next texel; wrap or clamp per axis. Non-finite coordinates
// read as 0 and coordinates are limited to +-2^40 texels.
void samplePlane(const FloatPlane& plane, double u, double v, SampleFilter filter, SampleAddressing addressing,
                 float* out);
void samplePlane(const CodePlane& plane, double u, double v, SampleFilter filter, SampleAddressing addressing,
                 float* out);
// The same at texel-space coordinates (tx, ty) = (u w, v h), for kernels that step in pixels.
void samplePlaneTexels(const FloatPlane& plane, double tx, double ty, SampleFilter filter, SampleAddressing addressing,
                       float* out);

} // namespace Vornik::QuelmCpu
