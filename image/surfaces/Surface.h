#pragma once
// Pixels in memory: the surface (owner or view) and its copies, flips, halvings and rescales.

#include "image/surfaces/RescaleFilter.h"
#include "image/surfaces/SurfaceFormat.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QRect;

namespace Zelk::Surfaces {

// Corners of a rectangle, right and bottom exclusive.
struct SurfaceRect
{
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

using SurfaceSize = std::pair<uint32_t, uint32_t>;

// A block of pixel rows with its description. Owns its pixels when a deleter is set,
// otherwise it is a view of memory owned elsewhere. Move-only.
class Surface
{
public:
    unsigned char* pixels = nullptr;
    SurfaceDesc desc;
    std::function<void()> deleter;

    Surface() = default;
    // Allocates uninitialised pixels; throws std::bad_alloc.
    Surface(const SurfaceDesc& desc, unsigned alignment);
    Surface(unsigned char* pixels, const SurfaceDesc& desc);
    Surface(unsigned char* pixels, const SurfaceDesc& desc, const std::function<void()>& deleter);
    Surface(Surface&& other) noexcept;
    Surface& operator=(Surface&& other) noexcept;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface();

    void swap(Surface& other) noexcept;
    void reset();

    bool hasPixels() const { return pixels != nullptr; }
    uint32_t getRowSize() const;
    uint64_t getByteSize() const;
    unsigned char* row(uint32_t y) const { return pixels + int64_t(y) * desc.stride; }
    // Lowest-addressed byte of the pixel block (differs from pixels for bottom-up surfaces).
    unsigned char* blockStart() const;

    // Views: non-owning, no bounds checks.
    Surface subSurface(uint32_t x, uint32_t y, int width, int height) const;
    Surface subSurface(const SurfaceRect& rect) const;
    Surface subSurface() const;
    void flipVertically();
    // The rows of a bottom-up surface moved where they lie so that the top row comes first in
    // memory: the same image, with a positive stride.
    void storeTopDown();

    // Copies between surfaces of the same format.
    void copyPixelsTo(Surface& target) const;
    void copyInto(Surface& target, uint32_t x, uint32_t y) const;
    void copyClippedInto(Surface& target, int x, int y) const;
    void clear();

    // Format conversion. An empty target is allocated (alignment 64); a target with
    // pixels is written in place and must match the produced size.
    void convert(Surface& target, SurfaceFormat format, const DitherMask& mask) const;
    void convertTo(Surface& target, const DitherMask& mask) const;
    void convertInto(Surface& target, SurfaceFormat format, const DitherMask& mask) const;
    void convertChannelCount(Surface& target, unsigned channelCount) const;
    void convertComponentType(Surface& target, SurfaceFormat componentType, const DitherMask& mask) const;
    void swapRedBlue(Surface& target) const;
    void extractChannel(Surface& target, unsigned channel) const;
    void copyChannel(unsigned sourceChannel, Surface& target, unsigned targetChannel) const;

    // Colour operations.
    void fill(float red, float green, float blue, float alpha);
    void premultiplyAlpha(Surface& target) const;
    void linearToSRGB(Surface& target) const;
    void sRGBToLinear(Surface& target) const;
    bool hasNonOpaqueAlpha() const;

    // Adapters into shared targets.
    void convertShared(std::shared_ptr<Surface>& target, SurfaceFormat format,
                       const std::optional<DitherMask>& mask = std::nullopt) const;
    void convertIntoShared(std::shared_ptr<Surface>& target, const std::optional<DitherMask>& mask = std::nullopt) const;
    void extractChannelShared(std::shared_ptr<Surface>& target, unsigned channel) const;
    void copyToShared(std::shared_ptr<Surface>& target) const;
    void flippedCopyShared(std::shared_ptr<Surface>& target) const;
    void blitInto(std::shared_ptr<Surface>& target, int x, int y) const;
    void premultiplyAlphaShared(std::shared_ptr<Surface>& target) const;
    bool swapRedBlueShared(std::shared_ptr<Surface>& target) const;
    void toGrayShared(std::shared_ptr<Surface>& target) const;
    void toRGBShared(std::shared_ptr<Surface>& target) const;
    void toRGBAShared(std::shared_ptr<Surface>& target) const;

    // Rescaling: exact power-of-two reductions with the bilinear filter halve repeatedly,
    // everything else goes through FreeImage.
    void rescale(Surface& target, const SurfaceSize& size, RescaleFilter filter) const;
    void rescale(Surface& target, uint32_t width, uint32_t height, RescaleFilter filter) const;
    void rescale(Surface& target, RescaleFilter filter) const;
    void rescaleToFit(Surface& target, const SurfaceSize& box, RescaleFilter filter) const;
    void rescaleToFit(Surface& target, uint32_t width, uint32_t height, RescaleFilter filter) const;
    void rescaleShared(std::shared_ptr<Surface>& target, uint32_t width, uint32_t height, RescaleFilter filter) const;

private:
    void prepareTarget(Surface& target, SurfaceFormat format, bool positiveStride) const;
};

Surface copyRegion(const Surface& source, int x, int y, int width, int height);
void fillSurface(Surface& surface, float red, float green, float blue, float alpha);

// Shared surfaces: an empty pointer means no surface.
std::shared_ptr<Surface> makeSharedSurface(Surface&& source);
std::shared_ptr<Surface> makeEmptySharedSurface();
std::shared_ptr<Surface> cloneShared(const Surface& source);
std::shared_ptr<Surface> copyRegionShared(const Surface& source, const QRect& rect);
std::shared_ptr<Surface> flipShared(const Surface& source, bool copy);

// The halving road of rescale.
void halveRepeatedly(const Surface& source, Surface& target, unsigned levels);
void halveLevel(const Surface& source, Surface& destination, uint32_t width, uint32_t height);
bool halveLevelAligned(const Surface& source, Surface& destination, uint32_t width, uint32_t height);

} // namespace Zelk::Surfaces
