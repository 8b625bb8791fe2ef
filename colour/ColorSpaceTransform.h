#pragma once
// The base of conversions between two colour spaces over rows of float RGBA pixels.

#include "colour/GPUShaderPass.h"
#include "colour/TransformPixelFormat.h"

#include <cstdint>
#include <memory>

namespace Zelk::ColorManagement {

// A conversion between two colour spaces over rows of float RGBA pixels with straight
// alpha. apply must accept concurrent calls on disjoint rows: parallelApplyTransform runs
// bands of one image on several threads at once.
class ColorSpaceTransform
{
public:
    virtual ~ColorSpaceTransform() = default;
    // True when every pixel stays as it is; callers then skip all work, conversions included.
    virtual bool isNoOp() const = 0;
    // Whether image loaders widen 8-bit images to 16 bits, and 16-bit and half images to
    // float, before applying the transform.
    virtual bool needsHigherPrecision() const;
    // A second way of applying the transform; its arguments are the implementation's.
    virtual void applyToColor(float* rgba, uint32_t count) const = 0;
    // Transforms height rows of width pixels (four floats each), rows stride bytes apart.
    virtual void apply(uint32_t width, uint32_t height, int64_t stride, float* pixels) const = 0;
    virtual std::shared_ptr<const GPUShaderPass> makeGPUShaderPass(const GPUShaderPassNames& names) const = 0;

    // Applies the transform in place to an image of any pixel format: float RGBA with
    // straight alpha directly, every other case row by row through a float RGBA buffer.
    void applyToImage(uint32_t width, uint32_t height, PixelFormat format, AlphaMode alpha, int64_t stride,
                      unsigned char* pixels) const;
};

// The identity: says it does nothing and does nothing.
class NoOpColorSpaceTransform : public ColorSpaceTransform
{
public:
    bool isNoOp() const override;
    void applyToColor(float* rgba, uint32_t count) const override;
    void apply(uint32_t width, uint32_t height, int64_t stride, float* pixels) const override;
    std::shared_ptr<const GPUShaderPass> makeGPUShaderPass(const GPUShaderPassNames& names) const override;
};

// The process-wide identity transform; every call returns the same object.
std::shared_ptr<const ColorSpaceTransform> makeNoOpTransform();

// Applies the transform to every row, in bands of rows run on worker threads; returns when
// all are done. A band's exception reaches the caller.
void parallelApplyTransform(uint32_t width, uint32_t height, PixelFormat format, AlphaMode alpha, int64_t stride,
                            unsigned char* pixels, const ColorSpaceTransform& transform);

} // namespace Zelk::ColorManagement
