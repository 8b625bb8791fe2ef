/*
 * Supplies parts that shader passes share: texture sizes, the common start of cache keys, and a
 * pass made of just a text generator and a key. makeIdentityShaderPass() uses the last two to
 * build a pass that returns its input pixel.
 */
#include "colour/GPUShaderPass.h"

#include "colour/SpookyHash.h"

#include <stdexcept>

namespace Zelk::ColorManagement {

uint32_t GPUShaderTextureDesc::componentSize(uint32_t type)
{
    switch (type) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 2;
    case 3: return 4;
    default: return 0;
    }
}

uint64_t GPUShaderTextureDesc::dataSize() const
{
    // Widening the first factor makes the whole product run in 64 bits. A 64 by 64 by 1 half
    // texture with four channels takes 64 * 64 * 1 * 4 * 2 = 32768 bytes; an unknown type gives 0.
    return uint64_t(width) * height * depth * channelCount * componentSize(componentType);
}

GPUShaderPassSimple::GPUShaderPassSimple(std::function<std::string()> source, GPUShaderCacheKey key)
    : m_source(std::move(source))
    , m_key(key)
{
}

std::string GPUShaderPassSimple::getShaderSource() const
{
    return m_source();
}

GPUShaderCacheKey GPUShaderPassSimple::getCacheKey() const
{
    return m_key;
}

uint32_t GPUShaderPassSimple::getTextureCount() const
{
    return 0;
}

std::string GPUShaderPassSimple::getTextureName(uint32_t) const
{
    throw std::runtime_error("No textures");
}

const void* GPUShaderPassSimple::getTextureData(uint32_t) const
{
    throw std::runtime_error("No textures");
}

GPUShaderTextureDesc GPUShaderPassSimple::getTextureDesc(uint32_t) const
{
    throw std::runtime_error("No textures");
}

uint32_t GPUShaderPassSimple::getUniformCount() const
{
    return 0;
}

GPUShaderUniform GPUShaderPassSimple::getUniform(uint32_t) const
{
    throw std::runtime_error("No uniforms");
}

void startShaderKey(SpookyHash& hasher)
{
    hasher.init(0x477A46, 0x63E595);
}

std::shared_ptr<const GPUShaderPass> makeIdentityShaderPass(const std::string& functionName)
{
    static constexpr char Tag[] = "NoOpColorSpaceTransform";
    SpookyHash hasher;
    startShaderKey(hasher);
    hasher.update(functionName.data(), functionName.size());
    // The tag sets this key apart from that of a different pass with the same function name. The
    // minus one leaves out the terminating zero.
    hasher.update(Tag, sizeof Tag - 1);
    GPUShaderCacheKey key;
    hasher.final(key.first, key.second);
    // The text is generated later, on request, so the lambda holds its own copy of the name.
    return std::make_shared<GPUShaderPassSimple>(
        [functionName] {
            return "vec4 " + functionName + "(in vec4 inPixel)\n" + "{\n" + "    return inPixel;\n" + "}\n";
        },
        key);
}

} // namespace Zelk::ColorManagement
