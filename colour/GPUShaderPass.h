#pragma once
// GLSL passes of colour transforms: names, uniforms, textures, cache keys, and the simple pass.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Zelk::ColorManagement {

// What a pass is asked to be called: its GLSL function, the prefix of its uniforms, and an
// index carried unchanged to inner passes.
struct GPUShaderPassNames
{
    std::string functionName;
    std::string uniformPrefix;
    int index = 0;
};

// 128-bit identity of a pass's source, for caching compiled shaders.
struct GPUShaderCacheKey
{
    uint64_t first = 0;
    uint64_t second = 0;
    friend bool operator==(const GPUShaderCacheKey&, const GPUShaderCacheKey&) = default;
};

// A tagged uniform value: kind 2 holds four floats (a vec4), the only kind made here.
struct GPUShaderUniformValue
{
    static constexpr uint32_t Vec4 = 2;
    uint32_t kind = 0;
    float data[4] = {0, 0, 0, 0};
};

struct GPUShaderUniform
{
    const char* name = nullptr; // owned by the pass, valid while it lives
    GPUShaderUniformValue value;
};

// Shape of a texture a pass samples; no pass made here has one.
struct GPUShaderTextureDesc
{
    uint32_t kind = 0;
    uint32_t componentType = 0; // 0 8-bit, 1 16-bit, 2 half, 3 float
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t channelCount = 0;

    // Bytes of one component of the type; 0 for an unknown type.
    static uint32_t componentSize(uint32_t componentType);
    uint64_t dataSize() const;
};

// The GLSL form of a colour transform: one function vec4 -> vec4, with its key, textures
// and uniforms. Texture and uniform queries throw std::runtime_error for what is missing.
class GPUShaderPass
{
public:
    virtual ~GPUShaderPass() = default;
    virtual std::string getShaderSource() const = 0;
    virtual GPUShaderCacheKey getCacheKey() const = 0;
    virtual uint32_t getTextureCount() const = 0;
    virtual std::string getTextureName(uint32_t index) const = 0;
    virtual const void* getTextureData(uint32_t index) const = 0;
    virtual GPUShaderTextureDesc getTextureDesc(uint32_t index) const = 0;
    virtual uint32_t getUniformCount() const = 0;
    virtual GPUShaderUniform getUniform(uint32_t index) const = 0;
};

// A pass of generated text only: no textures, no uniforms.
class GPUShaderPassSimple : public GPUShaderPass
{
public:
    GPUShaderPassSimple(std::function<std::string()> source, GPUShaderCacheKey key);
    std::string getShaderSource() const override;
    GPUShaderCacheKey getCacheKey() const override;
    uint32_t getTextureCount() const override;
    std::string getTextureName(uint32_t index) const override;
    const void* getTextureData(uint32_t index) const override;
    GPUShaderTextureDesc getTextureDesc(uint32_t index) const override;
    uint32_t getUniformCount() const override;
    GPUShaderUniform getUniform(uint32_t index) const override;

private:
    std::function<std::string()> m_source;
    GPUShaderCacheKey m_key;
};

// The identity function named functionName (what the no-op transform returns).
std::shared_ptr<const GPUShaderPass> makeIdentityShaderPass(const std::string& functionName);

// Starts a key hasher with the seeds all passes use.
class SpookyHash;
void startShaderKey(SpookyHash& hasher);

} // namespace Zelk::ColorManagement
