/*
 * Runs a colour transform over images in place, either on the calling thread or in bands of rows
 * on the pool. parallelApplyTransform hands each band to applyToImage, which calls apply directly
 * or once per converted row. Both return at once for a no-op transform, leaving the pixels
 * untouched.
 */
#include "colour/ColorSpaceTransform.h"

#include "colour/kernels/Kernels.h"
#include "core/threads/PoolTasks.h"
#include "core/cpus/UsableCpus.h"

#include <algorithm>

namespace Zelk::ColorManagement {

namespace {

// Hands each converted row to the transform: width pixels, one row, its own length apart.
class TransformRowCallback final : public RowCallback
{
public:
    // Both arguments are kept as references, so the callback must not outlive them; a temporary
    // width would dangle.
    TransformRowCallback(const ColorSpaceTransform& transform, const uint32_t& width)
        : m_transform(transform)
        , m_width(width)
    {
    }
    // Sixteen bytes are four floats, so a row of 100 pixels is 1600 bytes. Widening before the
    // multiplication keeps very wide rows from overflowing 32 bits.
    void operator()(float* row) const override { m_transform.apply(m_width, 1, int64_t(m_width) * 16, row); }

private:
    const ColorSpaceTransform& m_transform;
    const uint32_t& m_width;
};

} // namespace

// The default asks for widening; a transform content with the image's own precision has to
// override it.
bool ColorSpaceTransform::needsHigherPrecision() const
{
    return true;
}

void ColorSpaceTransform::applyToImage(uint32_t width, uint32_t height, PixelFormat format, AlphaMode alpha,
                                       int64_t stride, unsigned char* pixels) const
{
    if (isNoOp())
        return;
    // Float RGBA with straight alpha is already the transform's own layout: no clamp, no copy.
    if (format == RGBA32F && alpha == Straight) {
        apply(width, height, stride, reinterpret_cast<float*>(pixels));
        return;
    }
    static constexpr float Scale[4] = {1, 1, 1, 1};
    static constexpr float Offset[4] = {0, 0, 0, 0};
    const TransformRowCallback applyRow(*this, width);
    applyTransformByFormat(applyRow, width, height, format, alpha, alpha, Scale, Offset, stride, pixels);
}

bool NoOpColorSpaceTransform::isNoOp() const
{
    return true;
}

void NoOpColorSpaceTransform::applyToColor(float*, uint32_t) const
{
}

void NoOpColorSpaceTransform::apply(uint32_t, uint32_t, int64_t, float*) const
{
}

std::shared_ptr<const GPUShaderPass> NoOpColorSpaceTransform::makeGPUShaderPass(const GPUShaderPassNames& names) const
{
    return makeIdentityShaderPass(names.functionName);
}

std::shared_ptr<const ColorSpaceTransform> makeNoOpTransform()
{
    static const std::shared_ptr<const ColorSpaceTransform> noOp = std::make_shared<NoOpColorSpaceTransform>();
    return noOp;
}

void parallelApplyTransform(uint32_t width, uint32_t height, PixelFormat format, AlphaMode alpha, int64_t stride,
                            unsigned char* pixels, const ColorSpaceTransform& transform)
{
    // Zero rows would make the band count below zero, as it is capped by the height.
    if (transform.isNoOp() || height == 0)
        return;
    // One band of rows per usable CPU on the program's pool; the rows do not depend on the bands.
    const uint32_t bands = std::min<uint32_t>(height, std::max(1u, Core::usableCpuCount()));
    // Each band ends where the next starts, so rows are neither skipped nor shared: 10 rows in 4
    // bands start at 0, 2, 5 and 7 and end at 10. The 64-bit product avoids overflow, and having
    // no more bands than rows leaves none empty.
    const auto bandStart = [&](uint32_t band) { return uint32_t(uint64_t(height) * band / bands); };
    // The task captures this function's locals and arguments by reference, so the function must
    // not return before the bands have finished; the loop below waits for each.
    Core::PoolTasks tasks([&](unsigned band) {
        const uint32_t first = bandStart(band);
        transform.applyToImage(width, bandStart(band + 1) - first, format, alpha, stride,
                               pixels + int64_t(first) * stride);
    });
    tasks.start(bands);
    for (uint32_t band = 0; band < bands; ++band)
        tasks.wait(band);
}

} // namespace Zelk::ColorManagement
