#pragma once

// Shared pieces of the colour tests: transforms built from a per-pixel function that record
// their calls, and conversions between component values and pixel bytes.

#include "colour/ColorSpaceTransform.h"

#include <functional>
#include <mutex>
#include <string>
#include <stdexcept>
#include <vector>

namespace VornikTest {

struct TransformCall
{
    uint32_t width;
    uint32_t height;
    int64_t stride;
    const float* pixels;
};

// A transform that is not a no-op; each pixel of each row goes through pixelFunction (the
// identity when empty); the calls are recorded with the pixels each saw.
class FunctionTransform : public Zelk::ColorManagement::ColorSpaceTransform
{
public:
    using PixelFunction = std::function<void(float* rgba)>;
    explicit FunctionTransform(PixelFunction function = {}, bool noOp = false)
        : pixelFunction(std::move(function))
        , noOp(noOp)
    {
    }
    bool isNoOp() const override { return noOp; }
    void applyToColor(float*, uint32_t) const override {}
    void apply(uint32_t width, uint32_t height, int64_t stride, float* pixels) const override
    {
        std::lock_guard lock(mutex);
        if (throwOnCall >= 0 && int(calls.size()) == throwOnCall)
            throw std::runtime_error("transform failed");
        calls.push_back({width, height, stride, pixels});
        auto* row = reinterpret_cast<unsigned char*>(pixels);
        for (uint32_t y = 0; y < height; ++y, row += stride) {
            auto* p = reinterpret_cast<float*>(row);
            for (uint32_t x = 0; x < width; ++x) {
                seen.insert(seen.end(), p + 4 * x, p + 4 * x + 4);
                if (pixelFunction)
                    pixelFunction(p + 4 * x);
            }
        }
    }
    std::shared_ptr<const Zelk::ColorManagement::GPUShaderPass>
    makeGPUShaderPass(const Zelk::ColorManagement::GPUShaderPassNames& names) const override
    {
        return Zelk::ColorManagement::makeIdentityShaderPass(names.functionName);
    }

    PixelFunction pixelFunction;
    bool noOp;
    int throwOnCall = -1; // the call (0 the first) that throws instead of transforming
    mutable std::mutex mutex;
    mutable std::vector<TransformCall> calls;
    mutable std::vector<float> seen; // every working pixel handed in, four floats each
};

// Component values as stored (bytes, 16-bit codes, half codes, floats) -> the pixel bytes of
// the format, and back.
std::vector<unsigned char> encodePixels(Zelk::ColorManagement::PixelFormat format, const std::vector<double>& values);
std::vector<double> decodePixels(Zelk::ColorManagement::PixelFormat format, const unsigned char* bytes, size_t count);
// The processor's approximate reciprocal, as the kernels use it.
float approximateReciprocal(float x);
// Empty when the GLSL text, defining `function` (vec4 -> vec4), compiles inside a fragment
// shader in glslangValidator; else the shader and the validator's messages.
std::string glslCompileErrors(const std::string& text, const std::string& function);

} // namespace VornikTest
