// Surface rescaling: exact power-of-two reductions with the bilinear filter halve with a
// 2x2 average, everything else is resized as FreeImage resizes (RowResampling). Built with
// -ffp-contract=off.

#include "image/surfaces/PixelRules.h"
#include "image/surfaces/RowHalving.h"
#include "image/surfaces/RowResampling.h"
#include "image/surfaces/Surface.h"

#include <bit>

namespace Zelk::Surfaces {

using namespace Pixels;

namespace {

uint32_t highestBit(uint32_t v)
{
    // v must not be 0. For 1000 there are 22 leading zeros, which gives bit 9.
    return 31u - uint32_t(std::countl_zero(v));
}

int64_t alignedRowStride(uint32_t width, SurfaceFormat format)
{
    // Rounds the row size up to a multiple of 16: 5 pixels of PF_RGB8 take 15 bytes and get 16, 6
    // pixels take 18 and get 32.
    return (int64_t(width) * getBytesPerPixel(format) + 15) / 16 * 16;
}

// The 2x2 averages of every row; the aligned road averages 16-bit values vertically first,
// which can round one higher.
void halveRows(const Surface& source, Surface& destination, uint32_t width, uint32_t height, bool aligned)
{
    for (uint32_t y = 0; y < height; ++y)
        halveRow(source.desc.pixelFormat, source.row(2 * y), source.row(2 * y + 1), destination.row(y), width, aligned);
}

} // namespace

void halveLevel(const Surface& source, Surface& destination, uint32_t width, uint32_t height)
{
    // Row y comes from source rows 2y and 2y + 1, so the source needs at least twice `height`
    // rows.
    halveRows(source, destination, width, height, false);
}

bool halveLevelAligned(const Surface& source, Surface& destination, uint32_t width, uint32_t height)
{
    // Refuses before anything is written, so the caller can still run halveLevel on the same
    // destination.
    if (!halvesAligned(source.desc.pixelFormat))
        return false;
    halveRows(source, destination, width, height, true);
    return true;
}

// Halves `levels` times, with the intermediate images in two scratch surfaces and the last one in
// the target. For 1024 to 128 pixels wide, 512 goes to scratch[0], 256 to scratch[1] and 128 to
// the target.
void halveRepeatedly(const Surface& source, Surface& target, unsigned levels)
{
    Surface scratch[2];
    Surface current = source.subSurface();
    for (unsigned i = 0; i < levels; ++i) {
        const bool last = i + 1 == levels;
        SurfaceDesc level = source.desc;
        level.width = current.desc.width / 2;
        level.height = current.desc.height / 2;
        level.stride = alignedRowStride(level.width, level.pixelFormat);
        // Alternating keeps a level from overwriting the one it is read from.
        Surface& destination = last ? target : scratch[i % 2];
        // A scratch surface is allocated once and used again two levels later, when the image is a
        // quarter as wide and high and so fits. A target that already has pixels is written in
        // place.
        if (!destination.pixels)
            destination = Surface(level, 64);
        // Scratch pixels are viewed through this level's own size and stride, since the surface's
        // descriptor still describes the larger level it was made for.
        Surface view = last ? destination.subSurface() : Surface(destination.pixels, level);
        if (!view.pixels)
            return;
        const auto aligned = [](const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; };
        // The source stride must be a multiple of 32, though the levels made here only promise 16.
        // A level with a stride of 112 is therefore read by the plain path, and one road can
        // follow the other within a single call.
        const bool fits = current.desc.stride % 32 == 0 && aligned(current.pixels) && aligned(view.pixels) &&
                          view.desc.stride % 16 == 0;
        if (!fits || !halveLevelAligned(current, view, level.width, level.height))
            halveLevel(current, view, level.width, level.height);
        current = Surface(view.pixels, view.desc);
    }
}

namespace {

// FreeImage's resize a row at a time (RowResampling): its values, without its copy of the
// source and its intermediate image of the first pass.
void resizeRows(const Surface& source, Surface& target, const SurfaceSize& size, RescaleFilter filter)
{
    RowResampling rows(source.desc, size.first, size.second, filter, 1);
    for (uint32_t y = 0; y < source.desc.height; ++y)
        rows.add(source.row(y));
    Surface resized = rows.take();
    // Existing target pixels are filled in place, so memory the caller supplied stays in use; an
    // empty target takes over the result.
    if (target.pixels)
        resized.copyPixelsTo(target);
    else
        target = std::move(resized);
}

} // namespace

// Takes one of three roads: repeated halving, a direct resize, or a resize in a wider format
// followed by conversion back.
void Surface::rescale(Surface& target, const SurfaceSize& size, RescaleFilter filter) const
{
    if (size.first == 0 || size.second == 0 || !pixels) {
        target = Surface();
        return;
    }
    if (filter == RESCALE_BILINEAR && desc.width > 0) {
        // Both values are nonzero here, as highestBit needs. Their distance is the only number of
        // halvings that could fit the width.
        const uint32_t a = highestBit(size.first), b = highestBit(desc.width);
        if (a < b) {
            const unsigned n = b - a;
            // Width and height must both be exact multiples by the same power of two. 1000x600 to
            // 250x150 gives n = 2 and passes; 1000 to 300 gives n = 1, and 600 is not 1000, so it
            // is resized instead. The 64-bit shift keeps large sizes from wrapping.
            if (uint64_t(desc.width) == uint64_t(size.first) << n && uint64_t(desc.height) == uint64_t(size.second) << n) {
                halveRepeatedly(*this, target, n);
                return;
            }
        }
    }
    const SurfaceFormat c = getComponentType(desc.pixelFormat);
    const unsigned k = getChannelCount(desc.pixelFormat);
    if (RowResampling::takes(desc.pixelFormat)) {
        resizeRows(*this, target, size, filter);
        return;
    }
    Surface widened, scaled;
    // Half floats widen to 32-bit floats and two channels to four; PF_LUMALPHA16F thus travels as
    // PF_RGBA32F.
    convert(widened, makeFormat(c == PF_LUM16F ? PF_LUM32F : c, k == 2 ? 4 : k), DitherMask());
    if (!widened.pixels || !RowResampling::takes(widened.desc.pixelFormat))
        return;
    resizeRows(widened, scaled, size, filter);
    // An empty target gets the source's format, not the widened one, so the detour does not show
    // in the result.
    if (!target.pixels)
        target = Surface(SurfaceDesc(scaled.desc.width, scaled.desc.height, desc.pixelFormat), 64);
    scaled.convertTo(target, DitherMask());
}

void Surface::rescale(Surface& target, uint32_t width, uint32_t height, RescaleFilter filter) const
{
    rescale(target, SurfaceSize(width, height), filter);
}

void Surface::rescale(Surface& target, RescaleFilter filter) const
{
    rescale(target, SurfaceSize(target.desc.width, target.desc.height), filter);
}

void Surface::rescaleToFit(Surface& target, const SurfaceSize& box, RescaleFilter filter) const
{
    if (desc.width == 0 || desc.height == 0)
        return;
    const uint32_t w = box.first, h = box.second;
    // Cross-multiplied in 64 bits to compare the aspect ratios without rounding. For 1920x1080 in
    // a 500x500 box, 960000 > 540000, so the width limits and the height is 500 * 1080 / 1920 =
    // 281, rounded down.
    if (uint64_t(h) * desc.width > uint64_t(w) * desc.height)
        rescale(target, w, uint32_t(uint64_t(w) * desc.height / desc.width), filter);
    else
        rescale(target, uint32_t(uint64_t(h) * desc.width / desc.height), h, filter);
}

void Surface::rescaleToFit(Surface& target, uint32_t width, uint32_t height, RescaleFilter filter) const
{
    rescaleToFit(target, SurfaceSize(width, height), filter);
}

void Surface::rescaleShared(std::shared_ptr<Surface>& target, uint32_t width, uint32_t height,
                            RescaleFilter filter) const
{
    // Puts a new surface in the pointer, so other holders of the earlier one keep its pixels
    // unchanged.
    target = makeEmptySharedSurface();
    rescale(*target, width, height, filter);
}

} // namespace Zelk::Surfaces
