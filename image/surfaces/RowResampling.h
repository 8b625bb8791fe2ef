#pragma once
// FreeImage's resize a row at a time: the rows of a source resized with the box or the bilinear
// filter as they come, to the values FreeImage_Rescale gives for the whole source, so that the
// source is never whole. Surface::rescale resizes with it; the arithmetic is RowResampler's.

#include "image/surfaces/RowResampler.h"
#include "image/surfaces/Surface.h"

#include <functional>

namespace Zelk::Surfaces {

// Resizes the rows of a source of 8-bit, 16-bit or float components (1, 3 or 4 of them) given
// top to bottom into a target surface (RowResampler). Holds, besides the target, what its
// RowResampler holds: the rows of one window of the vertical pass and of the rows given at once.
class RowResampling
{
public:
    // Whether the rows of `format` are resized here (those FreeImage resizes directly).
    static bool takes(SurfaceFormat format);

    // source: the whole source's description (its height counts the rows to come); rowsAtOnce:
    // the most rows one add gives. Throws std::bad_alloc.
    RowResampling(const SurfaceDesc& source, uint32_t width, uint32_t height, RescaleFilter filter,
                  uint32_t rowsAtOnce);

    using Jobs = RowResampler::Jobs;

    // The next row of the source, in its format.
    void add(const unsigned char* row);
    // The next rows of the source: their passes run as jobs (RowResampler::add).
    void add(const Surface& rows, const Jobs& jobs);
    // The target, once every row of the source was given.
    Surface take();
    // The bytes held besides the target and the rows given (RowResampler::windowBytes).
    static uint64_t windowBytes(const SurfaceDesc& source, uint32_t width, uint32_t height, RescaleFilter filter,
                                uint32_t rowsAtOnce);

private:
    RowResampler rows_;
    Surface target_;
};

} // namespace Zelk::Surfaces
