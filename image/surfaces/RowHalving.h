#pragma once
// The halving road of rescale a row at a time: rows reduced by a power of two as they come,
// so that the source is never whole.

#include "image/surfaces/Surface.h"

#include <vector>

namespace Zelk::Surfaces {

// One row of 2 x 2 averages of `format`: texel x of out from texels 2x and 2x + 1 of the top
// and bottom rows. `aligned` takes the road that averages 16-bit values vertically first,
// which can round one higher (halveLevelAligned).
void halveRow(SurfaceFormat format, const unsigned char* top, const unsigned char* bottom, unsigned char* out,
              uint32_t width, bool aligned);
// The formats of which halveLevelAligned takes the aligned road.
bool halvesAligned(SurfaceFormat format);

// Reduces the rows of a source by 2^levels on both axes as they are given top to bottom, into
// the target halveRepeatedly makes of the whole source, with its values: each level takes the
// road halveRepeatedly takes, which the whole source's stride and the alignment of its pixels
// decide for the first level. Holds one row of each level besides the target.
class RowHalving
{
public:
    // source: the whole source's description (its height counts the rows to come);
    // sourceAligned: whether its pixels start on 16 bytes. Throws std::bad_alloc.
    RowHalving(const SurfaceDesc& source, bool sourceAligned, unsigned levels);

    // The next row of the source, in its format.
    void add(const unsigned char* row);
    // The target, once every row of the source was given.
    Surface take();

private:
    struct Level
    {
        uint32_t width = 0; // of the rows this level takes
        bool aligned = false;
        bool pending = false;
        std::vector<unsigned char> top; // the row waiting for the one below it
        std::vector<unsigned char> out; // the halved row, for the next level
    };
    void addAt(unsigned level, const unsigned char* row);

    SurfaceFormat format_;
    std::vector<Level> levels_;
    Surface target_;
    uint32_t targetRow_ = 0;
};

} // namespace Zelk::Surfaces
