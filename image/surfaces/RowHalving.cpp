// Built with -ffp-contract=off, as SurfaceRescale.cpp: the float averages round as the whole
// halving's do.
#include "image/surfaces/RowHalving.h"

#include "image/surfaces/PixelRules.h"

#include <cstring>
#include <type_traits>

namespace Zelk::Surfaces {

using namespace Pixels;

namespace {

// Aligned changes the result for 16-bit components alone; the other branches ignore it. n is the
// number of channels in a texel, and width counts output texels, so both input rows must hold 2 *
// width texels.
template <typename C, bool Aligned>
void halveComponents(const unsigned char* topRow, const unsigned char* bottomRow, unsigned char* outRow,
                     uint32_t width, unsigned n)
{
    using T = typename C::T;
    const T* top = reinterpret_cast<const T*>(topRow);
    const T* bottom = reinterpret_cast<const T*>(bottomRow);
    T* out = reinterpret_cast<T*>(outRow);
    for (uint32_t x = 0; x < width; ++x) {
        for (unsigned c = 0; c < n; ++c) {
            // l and r are the same channel of two neighbouring texels: with n = 4, x = 3, c = 1
            // they are 25 and 29.
            const size_t l = size_t(2 * x) * n + c, r = l + n;
            if constexpr (std::is_same_v<C, U8>) {
                // Adding 1 before the shift rounds up only a remainder of 3: a sum of 2 gives 0, a
                // sum of 3 gives 1. The 32-bit sum keeps four components from overflowing.
                out[size_t(x) * n + c] = T((uint32_t(top[l]) + top[r] + bottom[l] + bottom[r] + 1) >> 2);
            } else if constexpr (std::is_same_v<C, U16>) {
                if constexpr (Aligned) {
                    // Each halving rounds up by itself, so a lone 1 among three zeros survives:
                    // left = 1, right = 0, result 1. The single shift of the other branch gives 0
                    // for the same texels.
                    const uint32_t left = (uint32_t(top[l]) + bottom[l] + 1) >> 1;
                    const uint32_t right = (uint32_t(top[r]) + bottom[r] + 1) >> 1;
                    out[size_t(x) * n + c] = T((left + right + 1) >> 1);
                } else {
                    out[size_t(x) * n + c] = T((uint32_t(top[l]) + top[r] + bottom[l] + bottom[r] + 1) >> 2);
                }
            } else if constexpr (std::is_same_v<C, F16>) {
                const float sum =
                    halfToFloat(top[l]) + halfToFloat(top[r]) + halfToFloat(bottom[l]) + halfToFloat(bottom[r]);
                out[size_t(x) * n + c] = Maths::floatToHalf(sum * 0.25f);
            } else {
                out[size_t(x) * n + c] = (top[l] + top[r] + bottom[l] + bottom[r]) * 0.25f;
            }
        }
    }
}

// The row's bytes rounded up to a multiple of 16: 18 bytes give 32, and 32 stay 32.
int64_t alignedRowStride(uint32_t width, SurfaceFormat format)
{
    return (int64_t(width) * getBytesPerPixel(format) + 15) / 16 * 16;
}

} // namespace

void halveRow(SurfaceFormat format, const unsigned char* top, const unsigned char* bottom, unsigned char* out,
              uint32_t width, bool aligned)
{
    const unsigned n = getChannelCount(format);
    dispatchComponent(format, [&](auto c) {
        if (aligned)
            halveComponents<decltype(c), true>(top, bottom, out, width, n);
        else
            halveComponents<decltype(c), false>(top, bottom, out, width, n);
    });
}

bool halvesAligned(SurfaceFormat format)
{
    switch (format) {
    case PF_LUM8: case PF_LUMALPHA8: case PF_RGBA8: case PF_BGRA8:
    case PF_LUM16: case PF_LUMALPHA16: case PF_RGBA16:
    case PF_LUM32F: case PF_LUMALPHA32F: case PF_RGBA32F:
        return true;
    default:
        return false;
    }
}

// Lays out the chain of levels, each taking rows half as wide as the one before. An odd width
// loses its last column: 5 texels halve to 2. At least one level must exist before a row is added,
// because add starts at levels_[0].
RowHalving::RowHalving(const SurfaceDesc& source, bool sourceAligned, unsigned levels)
    : format_(source.pixelFormat)
{
    const size_t pixelBytes = getBytesPerPixel(format_);
    uint32_t width = source.width;
    // A negative stride describes rows stored bottom-up; the alignment test needs only its
    // magnitude.
    const int64_t stride = source.stride < 0 ? -source.stride : source.stride;
    for (unsigned i = 0; i < levels; ++i) {
        Level& level = levels_.emplace_back();
        level.width = width;
        // halveRepeatedly's test: the first level reads the source, the others its scratch
        // levels of 16-byte rows on 64-byte blocks; every level writes such rows.
        const int64_t readStride = i == 0 ? stride : alignedRowStride(width, format_);
        // For 8-byte texels, a scratch row of 6 texels has a stride of 48 and fails the test for
        // 32, while one of 8 has 64 and passes. The road can therefore differ from level to level.
        level.aligned = halvesAligned(format_) && readStride % 32 == 0 && (i > 0 || sourceAligned);
        level.top.resize(size_t(width) * pixelBytes);
        width /= 2;
        // The last level writes straight into the target and needs no row of its own.
        if (i + 1 < levels)
            level.out.resize(size_t(width) * pixelBytes);
    }
    SurfaceDesc desc = source;
    desc.width = source.width >> levels;
    desc.height = source.height >> levels;
    desc.stride = alignedRowStride(desc.width, format_);
    target_ = Surface(desc, 64);
}

void RowHalving::add(const unsigned char* row)
{
    addAt(0, row);
}

// Works like a binary counter: the first row of a pair is kept, the second completes the pair and
// passes one halved row on. With two levels, source rows 0 to 3 make target row 0. An unpaired
// last row stays pending and never reaches the target.
void RowHalving::addAt(unsigned index, const unsigned char* row)
{
    Level& level = levels_[index];
    if (!level.pending) {
        std::memcpy(level.top.data(), row, level.top.size());
        level.pending = true;
        return;
    }
    level.pending = false;
    const bool last = index + 1 == levels_.size();
    // Rows beyond the height announced to the constructor are dropped here instead of being
    // written past the target.
    if (last && targetRow_ >= target_.desc.height)
        return;
    unsigned char* out = last ? target_.row(targetRow_++) : level.out.data();
    halveRow(format_, level.top.data(), row, out, level.width / 2, level.aligned);
    // The next level copies or halves this row before returning, so level.out is free again for
    // the following pair.
    if (!last)
        addAt(index + 1, out);
}

// Moves the target out, so it can be taken once and no row may be added afterwards.
Surface RowHalving::take()
{
    return std::move(target_);
}

} // namespace Zelk::Surfaces
