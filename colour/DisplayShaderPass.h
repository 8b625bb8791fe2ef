#pragma once

#include "colour/DisplayTransform.h"

namespace Zelk::ColorManagement {

// The GLSL pass of a display transform: a snapshot of its settings around the inner pass
// of its colour-space transform (ignored in the Alpha mode).
class DisplayGPUShaderPass : public GPUShaderPass
{
public:
    DisplayGPUShaderPass(const DisplayTransform& display, std::shared_ptr<const GPUShaderPass> inner,
                         const GPUShaderPassNames& names);

    std::string getShaderSource() const override;
    GPUShaderCacheKey getCacheKey() const override;
    uint32_t getTextureCount() const override;
    std::string getTextureName(uint32_t index) const override;
    const void* getTextureData(uint32_t index) const override;
    GPUShaderTextureDesc getTextureDesc(uint32_t index) const override;
    uint32_t getUniformCount() const override;
    GPUShaderUniform getUniform(uint32_t index) const override;

private:
    // The inner pass when it takes part: present and the mode is not Alpha.
    const GPUShaderPass* activeInner() const;

    std::shared_ptr<const GPUShaderPass> m_inner;
    std::string m_functionName;
    std::string m_scaleName;
    std::string m_offsetName;
    std::array<float, 4> m_scale;
    float m_offset[4];
    DisplayTransform::ChannelMode m_channelMode;
};

} // namespace Zelk::ColorManagement
