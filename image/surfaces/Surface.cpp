/*
 * Allocates, wraps, moves and copies blocks of pixel rows. Rows are reached through a signed
 * stride: pixels points at the image's top row, and a negative stride puts later rows at lower
 * addresses. A deleter marks ownership, so views cut from a surface carry none and must not
 * outlive the memory they point into. A clipped copy first narrows the source to a view, then
 * passes through the bounds check of copyInto to the row-by-row copyPixelsTo.
 */
#include "image/surfaces/Surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace Zelk::Surfaces {

Surface::Surface(const SurfaceDesc& d, unsigned alignment)
    : desc(d)
{
    uint64_t s = uint64_t(d.stride < 0 ? -d.stride : d.stride);
    // A stride of 0 asks for tightly packed rows.
    if (s == 0)
        s = uint32_t(getBytesPerPixel(d.pixelFormat) * d.width);
    const uint64_t size = s * d.height;
    // An empty image gets neither pixels nor a deleter, so callers have to test pixels after
    // construction.
    if (size == 0)
        return;
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    // aligned_alloc wants the size to be a multiple of the alignment.
    const uint64_t padded = (size + alignment - 1) / alignment * alignment;
    // Rounding up can wrap near the 64-bit limit. Normally 100 bytes at alignment 64 become 163 /
    // 64 * 64 = 128.
    if (padded < size)
        throw std::bad_alloc();
    void* block = std::aligned_alloc(alignment, padded);
    if (!block)
        throw std::bad_alloc();
    // Captures the block, not pixels, which for a bottom-up surface points at the last row in
    // memory and cannot be passed to free.
    deleter = [block] { std::free(block); };
    auto* start = static_cast<unsigned char*>(block);
    if (d.stride < 0) {
        pixels = start + s * (d.height - 1);
        desc.stride = -int64_t(s);
    } else {
        pixels = start;
        desc.stride = int64_t(s);
    }
}

Surface::Surface(unsigned char* p, const SurfaceDesc& d)
    : pixels(p), desc(d)
{
}

Surface::Surface(unsigned char* p, const SurfaceDesc& d, const std::function<void()>& del)
    : pixels(p), desc(d), deleter(del)
{
}

Surface::Surface(Surface&& other) noexcept
    : pixels(other.pixels), desc(other.desc), deleter(std::move(other.deleter))
{
    // A moved-from std::function is left in an unspecified state, so it is emptied by hand;
    // otherwise both surfaces could free the block.
    other.pixels = nullptr;
    other.deleter = nullptr;
}

Surface& Surface::operator=(Surface&& other) noexcept
{
    Surface moved(std::move(other));
    swap(moved);
    return *this; // moved runs the deleter of what this surface held before
}

Surface::~Surface()
{
    if (deleter)
        deleter();
}

void Surface::swap(Surface& other) noexcept
{
    std::swap(pixels, other.pixels);
    std::swap(desc, other.desc);
    std::swap(deleter, other.deleter);
}

void Surface::reset()
{
    if (deleter) {
        deleter();
        deleter = nullptr;
    }
    pixels = nullptr;
    desc = SurfaceDesc();
}

uint32_t Surface::getRowSize() const
{
    return uint32_t(getBytesPerPixel(desc.pixelFormat) * desc.width);
}

uint64_t Surface::getByteSize() const
{
    return uint64_t(desc.stride < 0 ? -desc.stride : desc.stride) * desc.height;
}

unsigned char* Surface::blockStart() const
{
    if (!pixels || desc.stride >= 0 || desc.height == 0)
        return pixels;
    // With 4 rows and a stride of -16 the block starts 48 bytes below pixels.
    return pixels + desc.stride * int64_t(desc.height - 1);
}

Surface Surface::subSurface(uint32_t x, uint32_t y, int width, int height) const
{
    if (!pixels)
        return Surface();
    SurfaceDesc d = desc;
    d.width = uint32_t(width);
    d.height = uint32_t(height);
    return Surface(pixels + int64_t(y) * desc.stride + int64_t(x) * getBytesPerPixel(desc.pixelFormat), d);
}

Surface Surface::subSurface(const SurfaceRect& r) const
{
    return subSurface(uint32_t(r.x0), uint32_t(r.y0), r.x1 - r.x0, r.y1 - r.y0);
}

Surface Surface::subSurface() const
{
    return subSurface(0, 0, int(desc.width), int(desc.height));
}

void Surface::flipVertically()
{
    // No pixel moves: with 4 rows and a stride of 16, pixels advances by 48 and the stride becomes
    // -16. A second call restores both.
    if (desc.height > 0)
        pixels += int64_t(desc.height - 1) * desc.stride;
    desc.stride = -desc.stride;
}

void Surface::storeTopDown()
{
    if (!pixels || desc.stride >= 0 || desc.height == 0)
        return;
    const size_t rowSize = getRowSize();
    std::vector<unsigned char> held(rowSize);
    for (uint32_t top = 0, bottom = desc.height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(held.data(), row(top), rowSize);
        std::memcpy(row(top), row(bottom), rowSize);
        std::memcpy(row(bottom), held.data(), rowSize);
    }
    // blockStart relies on the negative stride, so it must run before the sign changes.
    pixels = blockStart();
    desc.stride = -desc.stride;
}

void Surface::copyPixelsTo(Surface& target) const
{
    const uint32_t rowSize = getRowSize();
    for (uint32_t y = 0; y < desc.height; ++y)
        std::memcpy(target.row(y), row(y), rowSize);
}

void Surface::copyInto(Surface& target, uint32_t x, uint32_t y) const
{
    const uint32_t w = desc.width, h = desc.height;
    if (w == 0 || h == 0 || x >= target.desc.width || y >= target.desc.height)
        return;
    // All or nothing: a source that does not fit is not clipped. The 64-bit sums keep a large x or
    // y from wrapping past the test.
    if (uint64_t(x) + w > target.desc.width || uint64_t(y) + h > target.desc.height)
        return;
    Surface view = target.subSurface(x, y, int(w), int(h));
    if (view.pixels)
        copyPixelsTo(view);
}

void Surface::copyClippedInto(Surface& target, int x, int y) const
{
    if (!pixels || !target.pixels)
        return;
    // For x = -3, a source 10 wide and a target 5 wide, right is min(5, 7) = 5 and left is 0, so
    // the view below starts at source column 3 and is 5 wide.
    const int64_t right = std::min<int64_t>(target.desc.width, int64_t(x) + desc.width);
    const int64_t left = std::max(x, 0);
    if (right < left)
        return;
    const int64_t bottom = std::min<int64_t>(target.desc.height, int64_t(y) + desc.height);
    const int64_t top = std::max(y, 0);
    if (bottom < top)
        return;
    Surface view = subSurface(uint32_t(x < 0 ? -int64_t(x) : 0), uint32_t(y < 0 ? -int64_t(y) : 0),
                              int(right - left), int(bottom - top));
    if (!view.pixels || view.desc.width == 0 || view.desc.height == 0)
        return;
    view.copyInto(target, uint32_t(left), uint32_t(top));
}

void Surface::clear()
{
    if (pixels)
        std::memset(blockStart(), 0, getByteSize());
}

Surface copyRegion(const Surface& source, int x, int y, int width, int height)
{
    Surface view = source.subSurface(uint32_t(x), uint32_t(y), width, height);
    if (!view.pixels)
        return Surface();
    SurfaceDesc d = view.desc;
    // Rows are packed tightly, but the sign of the stride is kept, so the copy has the source's
    // row order in memory.
    d.stride = getSignedRowSize(d.width, d.pixelFormat, view.desc.stride > 0);
    Surface copy(d, 64);
    if (copy.pixels)
        view.copyPixelsTo(copy);
    return copy;
}

} // namespace Zelk::Surfaces
