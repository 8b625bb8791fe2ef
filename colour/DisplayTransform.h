#pragma once
// Prepares an image for viewing: channel view, exposure, offsets, alpha mode, colour space.

#include "colour/ColorSpaceTransform.h"

#include <array>
#include <memory>

namespace Zelk::ColorManagement {

// Prepares an image for viewing: a channel view, gains with an exposure in stops, offsets,
// a change between straight and premultiplied alpha, then a colour-space transform (may be
// empty). Runs on the CPU over every pixel format, or on the GPU as a GLSL pass.
class DisplayTransform
{
public:
    enum ChannelMode : int32_t {
        RGBA = 0,
        Red = 1,
        Green = 2,
        Blue = 3,
        Alpha = 4, // alpha in all channels; the colour-space transform is not run
    };

    DisplayTransform() = default;
    explicit DisplayTransform(std::shared_ptr<const ColorSpaceTransform> transform);

    void setColorSpaceTransform(std::shared_ptr<const ColorSpaceTransform> transform);
    const std::shared_ptr<const ColorSpaceTransform>& getColorSpaceTransform() const { return m_colorSpaceTransform; }
    ChannelMode getChannelMode() const { return m_channelMode; }
    void setChannelMode(ChannelMode mode) { m_channelMode = mode; }
    float getExposure() const { return m_exposure; }
    void setExposure(float exposure) { m_exposure = exposure; }
    const float* getGains() const { return m_gains; }
    void setGains(const float gains[4]);
    const float* getOffsets() const { return m_offsets; }
    void setOffsets(const float offsets[4]);
    AlphaMode getInputAlphaMode() const { return m_inputAlphaMode; }
    void setInputAlphaMode(AlphaMode mode) { m_inputAlphaMode = mode; }
    AlphaMode getOutputAlphaMode() const { return m_outputAlphaMode; }
    void setOutputAlphaMode(AlphaMode mode) { m_outputAlphaMode = mode; }

    // Every gain times 2^exposure, alpha included (the GPU pass's scale).
    std::array<float, 4> getScale() const;

    bool isNoOp() const;
    // Transforms the image in place; a channel mode above 4 or a format above 18 leaves it.
    void apply(uint32_t width, uint32_t height, PixelFormat format, int64_t stride, unsigned char* pixels) const;
    void applyToColor(float* rgba, uint32_t count) const;
    std::shared_ptr<const GPUShaderPass> makeGPUShaderPass(const GPUShaderPassNames& names) const;

private:
    std::shared_ptr<const ColorSpaceTransform> m_colorSpaceTransform;
    ChannelMode m_channelMode = RGBA;
    float m_gains[4] = {1, 1, 1, 1};
    float m_exposure = 0;
    float m_offsets[4] = {0, 0, 0, 0};
    AlphaMode m_inputAlphaMode = Straight;
    AlphaMode m_outputAlphaMode = Straight;
};

} // namespace Zelk::ColorManagement
