/*
 * Adapts surfaces to RowResampler, which knows only rows of bytes. A surface description becomes a
 * ResampledShape, and the target surface supplies the address of each finished row. Callers check
 * takes first, give all source rows in order through either add, then call take.
 */
#include "image/surfaces/RowResampling.h"

namespace Zelk::Surfaces {

namespace {

// Any component other than 8-bit or 16-bit integer is treated as float, so the format must have
// passed takes.
ResampledShape shapeOf(const SurfaceDesc& source, uint32_t width, uint32_t height, RescaleFilter filter)
{
    const SurfaceFormat component = getComponentType(source.pixelFormat);
    return ResampledShape{component == PF_LUM8    ? ResampledComponent::U8
                          : component == PF_LUM16 ? ResampledComponent::U16
                                                  : ResampledComponent::F32,
                          getChannelCount(source.pixelFormat),
                          source.width,
                          source.height,
                          width,
                          height,
                          filter};
}

} // namespace

bool RowResampling::takes(SurfaceFormat format)
{
    const SurfaceFormat component = getComponentType(format);
    const unsigned channels = getChannelCount(format);
    return (component == PF_LUM8 || component == PF_LUM16 || component == PF_LUM32F) && channels != 2 &&
           channels >= 1 && channels <= 4;
}

RowResampling::RowResampling(const SurfaceDesc& source, uint32_t width, uint32_t height, RescaleFilter filter,
                             uint32_t rowsAtOnce)
    : rows_(shapeOf(source, width, height, filter), rowsAtOnce)
{
    SurfaceDesc desc = source;
    desc.width = width;
    desc.height = height;
    // The target's rows are packed; the source's stride, copied with the description, belongs to
    // another width.
    desc.stride = int64_t(width) * int64_t(getBytesPerPixel(source.pixelFormat));
    target_ = Surface(desc, 64);
    if (!target_.pixels)
        throw std::bad_alloc();
}

uint64_t RowResampling::windowBytes(const SurfaceDesc& source, uint32_t width, uint32_t height, RescaleFilter filter,
                                   uint32_t rowsAtOnce)
{
    return RowResampler::windowBytes(shapeOf(source, width, height, filter), rowsAtOnce);
}

void RowResampling::add(const unsigned char* row)
{
    // The row index is ignored because exactly one row is given.
    rows_.add(1, [row](uint32_t) { return row; }, RowResampler::inTurn, [this](uint32_t y) { return target_.row(y); });
}

// Takes as many rows as the surface is high; they must have the source's width and format, since
// neither is checked here.
void RowResampling::add(const Surface& rows, const Jobs& jobs)
{
    rows_.add(rows.desc.height, [&rows](uint32_t y) { return rows.row(y); }, jobs,
              [this](uint32_t y) { return target_.row(y); });
}

// Gives the target away, so no row may be added afterwards.
Surface RowResampling::take()
{
    return std::move(target_);
}

} // namespace Zelk::Surfaces
