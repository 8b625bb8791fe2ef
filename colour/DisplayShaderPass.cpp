/*
 * Builds the GLSL text, cache key, uniforms and texture queries of a display transform's pass.
 * makeDisplayShaderPass copies the display settings into a pass object, so later changes to the
 * DisplayTransform do not reach it. The generated function picks the channels, scales, adds the
 * offset and clamps alpha, then hands the pixel to the inner function. Text, key, textures and
 * uniforms all ask activeInner(), so they agree on whether the inner pass takes part.
 */
#include "colour/DisplayShaderPass.h"

#include "colour/SpookyHash.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace Zelk::ColorManagement {

namespace {

// Red, for example, turns (0.2, 0.5, 0.7, 1) into (0.2, 0.2, 0.2, 1): the colour views keep the
// pixel's own alpha, while the Alpha view copies it into all four channels.
const char* channelLine(DisplayTransform::ChannelMode mode)
{
    switch (mode) {
    case DisplayTransform::RGBA: return "    outPixel = inPixel;\n";
    case DisplayTransform::Red: return "    outPixel = inPixel.rrra;\n";
    case DisplayTransform::Green: return "    outPixel = inPixel.ggga;\n";
    case DisplayTransform::Blue: return "    outPixel = inPixel.bbba;\n";
    case DisplayTransform::Alpha: return "    outPixel = inPixel.aaaa;\n";
    }
    return "";
}

GPUShaderUniform vec4Uniform(const std::string& name, const float* values)
{
    GPUShaderUniform uniform;
    // Only the pointer is stored, so the string has to outlive the uniform. The callers here pass
    // members of the pass; a temporary would leave the name dangling.
    uniform.name = name.c_str();
    uniform.value.kind = GPUShaderUniformValue::Vec4;
    std::memcpy(uniform.value.data, values, sizeof uniform.value.data);
    return uniform;
}

// Takes the bytes out by shifting, lowest first, so the hashed bytes do not depend on how the
// machine stores integers: 0x0102 gives 02 01 and six zero bytes.
void hashLittleEndian(SpookyHash& hasher, uint64_t word)
{
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(word >> (8 * i));
    hasher.update(bytes, 8);
}

class DisplayGPUShaderPass : public GPUShaderPass
{
public:
    DisplayGPUShaderPass(const DisplayTransform& display, std::shared_ptr<const GPUShaderPass> inner,
                         const GPUShaderPassNames& names);

    // The display function around the inner pass's text; the key leaves out gains, exposure
    // and offsets, which reach the shader as uniforms.
    std::string getShaderSource() const override;
    GPUShaderCacheKey getCacheKey() const override;
    // The inner pass's textures; none of its own.
    uint32_t getTextureCount() const override;
    std::string getTextureName(uint32_t index) const override;
    const void* getTextureData(uint32_t index) const override;
    GPUShaderTextureDesc getTextureDesc(uint32_t index) const override;
    // Scale and offset, then the inner pass's uniforms.
    uint32_t getUniformCount() const override;
    GPUShaderUniform getUniform(uint32_t index) const override;

private:
    // The inner pass when it takes part: present and the mode is not Alpha.
    const GPUShaderPass* activeInner() const;

    // Shared ownership keeps the inner pass alive as long as this one, which the uniform names
    // forwarded from it rely on.
    std::shared_ptr<const GPUShaderPass> m_inner;
    std::string m_functionName;
    std::string m_scaleName;
    std::string m_offsetName;
    std::array<float, 4> m_scale;
    float m_offset[4];
    DisplayTransform::ChannelMode m_channelMode;
};

DisplayGPUShaderPass::DisplayGPUShaderPass(const DisplayTransform& display, std::shared_ptr<const GPUShaderPass> inner,
                                           const GPUShaderPassNames& names)
    : m_inner(std::move(inner))
    , m_functionName(names.functionName)
    , m_scaleName(names.uniformPrefix + "_scale")
    , m_offsetName(names.uniformPrefix + "_offset")
    , m_scale(display.getScale())
    , m_channelMode(display.getChannelMode())
{
    std::memcpy(m_offset, display.getOffsets(), sizeof m_offset);
}

const GPUShaderPass* DisplayGPUShaderPass::activeInner() const
{
    return m_channelMode != DisplayTransform::Alpha ? m_inner.get() : nullptr;
}

std::string DisplayGPUShaderPass::getShaderSource() const
{
    std::string text;
    const GPUShaderPass* inner = activeInner();
    // The inner text goes first because GLSL needs a function declared before the call to it
    // further down.
    if (inner)
        text += inner->getShaderSource() + "\n";
    text += "uniform vec4 " + m_scaleName + ";\n";
    text += "uniform vec4 " + m_offsetName + ";\n";
    text += "vec4 " + m_functionName + "(in vec4 inPixel)\n";
    text += "{\n";
    text += "    vec4 outPixel;\n";
    text += channelLine(m_channelMode);
    // Scale comes before offset, so the offset is not multiplied by the gain: 0.5 with scale 2 and
    // offset 0.1 gives 1.1. Only alpha is clamped; colours above 1 pass on unchanged.
    text += "    outPixel = outPixel * " + m_scaleName + ";\n";
    text += "    outPixel = outPixel + " + m_offsetName + ";\n";
    text += "    outPixel.a = clamp(outPixel.a, 0.0, 1.0);\n";
    // The called name is fixed text and must match the function name that
    // DisplayTransform::makeGPUShaderPass gives the inner pass.
    if (inner)
        text += "    outPixel = applyColorSpaceXform(outPixel);\n";
    text += "    return outPixel;\n";
    text += "}\n";
    return text;
}

// Gains, exposure and offsets change only uniform values, never the text: they are not
// part of the key.
GPUShaderCacheKey DisplayGPUShaderPass::getCacheKey() const
{
    SpookyHash hasher;
    startShaderKey(hasher);
    // Both names appear in the text, so they belong in the key. The offset name has the same
    // prefix as the scale name and needs no entry of its own.
    hasher.update(m_functionName.data(), m_functionName.size());
    hasher.update(m_scaleName.data(), m_scaleName.size());
    const uint32_t mode = uint32_t(m_channelMode);
    const unsigned char modeBytes[4] = {static_cast<unsigned char>(mode), static_cast<unsigned char>(mode >> 8),
                                        static_cast<unsigned char>(mode >> 16), static_cast<unsigned char>(mode >> 24)};
    hasher.update(modeBytes, 4);
    // The inner key stands for the inner text. In the Alpha mode both are left out, so changing
    // the colour-space transform then keeps the key.
    if (const GPUShaderPass* inner = activeInner()) {
        const GPUShaderCacheKey innerKey = inner->getCacheKey();
        hashLittleEndian(hasher, innerKey.first);
        hashLittleEndian(hasher, innerKey.second);
    }
    GPUShaderCacheKey key;
    hasher.final(key.first, key.second);
    return key;
}

uint32_t DisplayGPUShaderPass::getTextureCount() const
{
    const GPUShaderPass* inner = activeInner();
    return inner ? inner->getTextureCount() : 0;
}

std::string DisplayGPUShaderPass::getTextureName(uint32_t index) const
{
    if (const GPUShaderPass* inner = activeInner())
        return inner->getTextureName(index);
    throw std::runtime_error("No textures");
}

const void* DisplayGPUShaderPass::getTextureData(uint32_t index) const
{
    if (const GPUShaderPass* inner = activeInner())
        return inner->getTextureData(index);
    throw std::runtime_error("No textures");
}

GPUShaderTextureDesc DisplayGPUShaderPass::getTextureDesc(uint32_t index) const
{
    if (const GPUShaderPass* inner = activeInner())
        return inner->getTextureDesc(index);
    throw std::runtime_error("No textures");
}

uint32_t DisplayGPUShaderPass::getUniformCount() const
{
    const GPUShaderPass* inner = activeInner();
    return 2 + (inner ? inner->getUniformCount() : 0);
}

GPUShaderUniform DisplayGPUShaderPass::getUniform(uint32_t index) const
{
    if (index == 0)
        return vec4Uniform(m_scaleName, m_scale.data());
    if (index == 1)
        return vec4Uniform(m_offsetName, m_offset);
    const GPUShaderPass* inner = activeInner();
    // Indexes 0 and 1 have returned above, so the subtraction cannot wrap below zero. With an
    // inner pass of three uniforms, index 4 becomes its index 2 and index 5 throws.
    if (!inner || index - 2 >= inner->getUniformCount())
        throw std::runtime_error("Uniform index out of bounds");
    return inner->getUniform(index - 2);
}

} // namespace

std::shared_ptr<const GPUShaderPass> makeDisplayShaderPass(const DisplayTransform& display,
                                                           std::shared_ptr<const GPUShaderPass> inner,
                                                           const GPUShaderPassNames& names)
{
    return std::make_shared<DisplayGPUShaderPass>(display, std::move(inner), names);
}

} // namespace Zelk::ColorManagement
