#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Zelk::ColorManagement {

// Pixel layouts a transform converts in place (values 0 to 18).
enum PixelFormat : int {
    Gray8 = 0,
    GrayAlpha8 = 1,
    RGB8 = 2,
    BGR8 = 3,
    RGBA8 = 4,
    BGRA8 = 5,
    Reserved6 = 6,
    Gray16 = 7,
    GrayAlpha16 = 8,
    RGB16 = 9,
    RGBA16 = 10,
    Gray16F = 11,
    GrayAlpha16F = 12,
    RGB16F = 13,
    RGBA16F = 14,
    Gray32F = 15,
    GrayAlpha32F = 16,
    RGB32F = 17,
    RGBA32F = 18,
};

enum AlphaMode : int { StraightAlpha = 0, PremultipliedAlpha = 1 };

// A conversion between two colour spaces. applyToImage must accept concurrent calls on
// disjoint rows.
class ColorSpaceTransform
{
public:
    virtual ~ColorSpaceTransform() = default;
    virtual bool isNoOp() const = 0;
    // Whether 8-bit pixels should be widened first to keep the result's precision.
    virtual bool requiresHigherPrecision() const { return true; }
    virtual void applyToImage(uint32_t width, uint32_t height, PixelFormat format, AlphaMode alpha, int64_t stride,
                              void* pixels) const = 0;
};

// The colour-management engine the image conversion calls. This program holds no
// implementation: without a registered provider images stay as decoded.
class ColorManagementEngine
{
public:
    virtual ~ColorManagementEngine() = default;
    // The pseudo colour space "[use_embedded_profile]".
    static const std::string& useEmbeddedProfileName();
    virtual std::string getWorkingColorSpace() const = 0;
    // Never null; a no-op transform where the engine has nothing to do.
    virtual std::shared_ptr<ColorSpaceTransform> createTransform(const std::string& source,
                                                                 const std::string& destination) = 0;
    virtual std::shared_ptr<ColorSpaceTransform> createTransformFromICCProfile(const void* bytes, size_t count) = 0;
    virtual bool supportsICCProfiles() const = 0;
    virtual bool isValidICCProfile(const void* bytes, uint32_t count) const = 0;
    virtual std::string getICCProfileDescription(const void* bytes, uint32_t count) const = 0;
};

} // namespace Zelk::ColorManagement
