/*
 * Wraps the operations of Surface for callers that hold surfaces by shared pointer. Most take the
 * target by reference: an empty pointer is first given a placeholder or an allocation, the plain
 * operation fills it, and in the conversions a target left without pixels is reset. After those, a
 * non-empty pointer means there are pixels.
 */
#include "image/surfaces/Surface.h"

#include <QRect>

namespace Zelk::Surfaces {

namespace {

// An empty target pointer becomes a placeholder that the operation allocates.
void createWhenEmpty(std::shared_ptr<Surface>& target)
{
    if (!target)
        target = makeEmptySharedSurface();
}

// A target that already has pixels is kept as it is, whatever its size or format. With packed, the
// new stride is the source's row size, which drops padding.
void allocateLikeSource(const Surface& source, std::shared_ptr<Surface>& target, bool packed)
{
    if (target && target->pixels)
        return;
    SurfaceDesc d = source.desc;
    if (packed)
        d.stride = source.getRowSize();
    target = makeSharedSurface(Surface(d, 64));
}

void dropWhenEmpty(std::shared_ptr<Surface>& target)
{
    if (target && !target->pixels)
        target.reset();
}

} // namespace

// Yields an empty pointer for a surface without pixels, so callers need only test the pointer.
std::shared_ptr<Surface> makeSharedSurface(Surface&& source)
{
    if (!source.pixels)
        return {};
    auto shared = std::make_shared<Surface>(std::move(source));
    // The moved-from surface must not go on describing pixels it gave away.
    source.desc = SurfaceDesc();
    return shared;
}

std::shared_ptr<Surface> makeEmptySharedSurface()
{
    return std::make_shared<Surface>();
}

std::shared_ptr<Surface> cloneShared(const Surface& source)
{
    Surface copy(source.desc, 64);
    if (!copy.pixels)
        return {};
    // A source with a description but no pixels still yields an allocated surface, whose contents
    // are not set here.
    if (source.pixels)
        source.copyPixelsTo(copy);
    return makeSharedSurface(std::move(copy));
}

std::shared_ptr<Surface> copyRegionShared(const Surface& source, const QRect& rect)
{
    return makeSharedSurface(copyRegion(source, rect.x(), rect.y(), rect.width(), rect.height()));
}

std::shared_ptr<Surface> flipShared(const Surface& source, bool copy)
{
    // Only a requested copy of a source with positive stride is written to new pixels; in the
    // other cases a second Surface is made from the source's pixel pointer and flipped, leaving
    // the source's description alone.
    if (copy && source.desc.stride > 0) {
        std::shared_ptr<Surface> target;
        source.flippedCopyShared(target);
        return target;
    }
    auto view = std::make_shared<Surface>(source.pixels, source.desc);
    view->flipVertically();
    return view;
}

void Surface::convertShared(std::shared_ptr<Surface>& target, SurfaceFormat format,
                            const std::optional<DitherMask>& mask) const
{
    createWhenEmpty(target);
    convert(*target, format, mask.value_or(DitherMask()));
    dropWhenEmpty(target);
}

// The format is the target's own, so an empty pointer gives nothing to convert to and the call
// does nothing.
void Surface::convertIntoShared(std::shared_ptr<Surface>& target, const std::optional<DitherMask>& mask) const
{
    if (target)
        convertTo(*target, mask.value_or(DitherMask()));
}

void Surface::extractChannelShared(std::shared_ptr<Surface>& target, unsigned channel) const
{
    createWhenEmpty(target);
    extractChannel(*target, channel);
    dropWhenEmpty(target);
}

void Surface::copyToShared(std::shared_ptr<Surface>& target) const
{
    allocateLikeSource(*this, target, false);
    if (target && pixels)
        copyPixelsTo(*target);
}

void Surface::flippedCopyShared(std::shared_ptr<Surface>& target) const
{
    allocateLikeSource(*this, target, true);
    if (!target || !pixels)
        return;
    // The flip is applied to a sub-surface because this one is const; copying its rows in order
    // then writes them reversed.
    Surface flipped = subSurface();
    flipped.flipVertically();
    flipped.copyPixelsTo(*target);
}

void Surface::blitInto(std::shared_ptr<Surface>& target, int x, int y) const
{
    createWhenEmpty(target);
    // A placeholder has no pixels and is replaced here by a surface of the source's size; the
    // pointer is empty if that allocation failed.
    allocateLikeSource(*this, target, false);
    if (target)
        copyClippedInto(*target, x, y);
}

// No reset follows here, so callers should test the target's pixels, not just the pointer.
void Surface::premultiplyAlphaShared(std::shared_ptr<Surface>& target) const
{
    createWhenEmpty(target);
    premultiplyAlpha(*target);
}

bool Surface::swapRedBlueShared(std::shared_ptr<Surface>& target) const
{
    createWhenEmpty(target);
    swapRedBlue(*target);
    return true;
}

// Gray, RGB and RGBA share one conversion and differ only in the channel count passed: 1, 3 or 4.
void Surface::toGrayShared(std::shared_ptr<Surface>& target) const
{
    createWhenEmpty(target);
    convertChannelCount(*target, 1);
    dropWhenEmpty(target);
}

void Surface::toRGBShared(std::shared_ptr<Surface>& target) const
{
    createWhenEmpty(target);
    convertChannelCount(*target, 3);
    dropWhenEmpty(target);
}

void Surface::toRGBAShared(std::shared_ptr<Surface>& target) const
{
    createWhenEmpty(target);
    convertChannelCount(*target, 4);
    dropWhenEmpty(target);
}

} // namespace Zelk::Surfaces
