/*
 * Holds the settings of a viewing step and runs them on the CPU or packs them for the GPU. On the
 * CPU, apply() picks a kernel by channel mode and passes it the scale, offsets and alpha modes,
 * with a callback that runs the colour-space transform on one row. For the GPU,
 * makeGPUShaderPass() asks the colour-space transform for its own pass and has
 * makeDisplayShaderPass() wrap it. Both paths work without a colour-space transform.
 */
#include "colour/DisplayTransform.h"

#include "colour/DisplayShaderPass.h"
#include "colour/kernels/Kernels.h"

#include <cmath>
#include <cstring>

namespace Zelk::ColorManagement {

namespace {

// Runs the held colour-space transform, looked up afresh, on one converted row.
class DisplayRowCallback final : public RowCallback
{
public:
    DisplayRowCallback(const DisplayTransform& owner, const uint32_t& width)
        : m_owner(owner)
        , m_width(width)
    {
    }
    void operator()(float* row) const override
    {
        // A row holds four floats, 16 bytes, per pixel: width 100 gives a stride of 1600. The cast
        // comes before the multiplication so that a large width does not overflow 32 bits.
        if (const auto& transform = m_owner.getColorSpaceTransform())
            transform->apply(m_width, 1, int64_t(m_width) * 16, row);
    }

private:
    // Both members are references, so the callback must not outlive the apply() call that makes it
    // on its stack.
    const DisplayTransform& m_owner;
    const uint32_t& m_width;
};

} // namespace

DisplayTransform::DisplayTransform(std::shared_ptr<const ColorSpaceTransform> transform)
    : m_colorSpaceTransform(std::move(transform))
{
}

void DisplayTransform::setColorSpaceTransform(std::shared_ptr<const ColorSpaceTransform> transform)
{
    m_colorSpaceTransform = std::move(transform);
}

void DisplayTransform::setGains(const float gains[4])
{
    std::memcpy(m_gains, gains, sizeof m_gains);
}

void DisplayTransform::setOffsets(const float offsets[4])
{
    std::memcpy(m_offsets, offsets, sizeof m_offsets);
}

std::array<float, 4> DisplayTransform::getScale() const
{
    // Exposure counts in stops: 1 doubles the gains, -1 halves them, 0 leaves them.
    const float e = powf(2.0f, m_exposure);
    return {m_gains[0] * e, m_gains[1] * e, m_gains[2] * e, m_gains[3] * e};
}

bool DisplayTransform::isNoOp() const
{
    // Ordered comparisons: a NaN setting is never neutral.
    return m_inputAlphaMode == m_outputAlphaMode && m_channelMode == RGBA && m_gains[0] == 1.0f &&
           m_gains[1] == 1.0f && m_gains[2] == 1.0f && m_gains[3] == 1.0f && m_exposure == 0.0f &&
           m_offsets[0] == 0.0f && m_offsets[1] == 0.0f && m_offsets[2] == 0.0f && m_offsets[3] == 0.0f &&
           (!m_colorSpaceTransform || m_colorSpaceTransform->isNoOp());
}

void DisplayTransform::apply(uint32_t width, uint32_t height, PixelFormat format, int64_t stride,
                             unsigned char* pixels) const
{
    if (isNoOp())
        return;
    // The alpha gain is not touched by the exposure (unlike getScale and the GPU pass).
    const float e = powf(2.0f, m_exposure);
    // Gains of 1 with an exposure of 2 give {4, 4, 4, 1}.
    const float scale[4] = {m_gains[0] * e, m_gains[1] * e, m_gains[2] * e, m_gains[3]};
    const DisplayRowCallback rowCallback(*this, width);
    // No colour-space transform: no row needs a call, and the kernels skip the row buffer.
    const RowCallback* applyRow = m_colorSpaceTransform ? &rowCallback : nullptr;
    const AlphaMode in = m_inputAlphaMode, out = m_outputAlphaMode;
    switch (m_channelMode) {
    case RGBA:
        applyDisplayByFormat<ViewRGBA>(applyRow, width, height, format, in, out, scale, m_offsets, stride, pixels);
        break;
    case Red:
        applyDisplayByFormat<ViewRed>(applyRow, width, height, format, in, out, scale, m_offsets, stride, pixels);
        break;
    case Green:
        applyDisplayByFormat<ViewGreen>(applyRow, width, height, format, in, out, scale, m_offsets, stride, pixels);
        break;
    case Blue:
        applyDisplayByFormat<ViewBlue>(applyRow, width, height, format, in, out, scale, m_offsets, stride, pixels);
        break;
    case Alpha:
        // The null callback keeps the colour-space transform out of the alpha view even when one
        // is set.
        applyDisplayByFormat<ViewAlpha>(nullptr, width, height, format, in, out, scale, m_offsets, stride, pixels);
        break;
    }
}

void DisplayTransform::applyToColor(float* rgba, uint32_t count) const
{
    if (m_colorSpaceTransform)
        m_colorSpaceTransform->applyToColor(rgba, count);
}

std::shared_ptr<const GPUShaderPass> DisplayTransform::makeGPUShaderPass(const GPUShaderPassNames& names) const
{
    GPUShaderPassNames innerNames = names;
    // The generated display function calls this exact name, so the two have to change together.
    // The uniform prefix and index pass through unchanged.
    innerNames.functionName = "applyColorSpaceXform";
    std::shared_ptr<const GPUShaderPass> inner;
    if (m_colorSpaceTransform)
        inner = m_colorSpaceTransform->makeGPUShaderPass(innerNames);
    return makeDisplayShaderPass(*this, std::move(inner), names);
}

} // namespace Zelk::ColorManagement
