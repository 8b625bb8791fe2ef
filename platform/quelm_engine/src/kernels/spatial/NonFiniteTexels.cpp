/*
 * Takes NaN and infinity out of a float image so that a prefix-sum blur can run on finite values,
 * then puts them back into the blurred result. find scans the rows in parallel and, only on a hit,
 * copies the image into a plane, zeroes each non-finite value there and records its kind in a byte
 * per value. spread widens those bytes in place, along the rows and then along the columns, and
 * apply overwrites the means whose byte is not 0. The bytes carry the state from one step to the
 * next, so the order is find, spread, apply.
 */
#include "platform/quelm_engine/src/kernels/spatial/NonFiniteTexels.h"

#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>

namespace Vornik::QuelmCpu {

namespace {

// One bit per kind, so marks can be ORed, and 1 << k is the kind counted in counts[k] of
// spreadAxis. Both infinities together give 3.
constexpr uint8_t positiveInfinity = 1;
constexpr uint8_t negativeInfinity = 2;
constexpr uint8_t notANumber = 4;

uint8_t nonFiniteMark(float v)
{
    if (std::isnan(v))
        return notANumber;
    if (std::isinf(v))
        return v > 0.0f ? positiveInfinity : negativeInfinity;
    return 0;
}

bool rowIsFinite(const float* row, std::size_t count)
{
    // v - v is 0 for every finite v and NaN otherwise: one comparison a value, vectorised.
    bool finite = true;
    for (std::size_t i = 0; i < count; ++i)
        finite &= row[i] - row[i] == 0.0f;
    return finite;
}

} // namespace

std::optional<NonFiniteTexels> NonFiniteTexels::find(const NodeImage& input, uint32_t channels)
{
    if (input.format() != StorageFormat::GrayF32 && input.format() != StorageFormat::RGBAF32)
        return std::nullopt;
    const uint32_t width = input.width(), height = input.height();
    const std::size_t rowFloats = std::size_t(width) * channels;
    // The flag only goes from false to true and guards no other data, so relaxed order is enough
    // to let other workers stop early.
    std::atomic<bool> found{false};
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        float* scratch = threadRowScratch(rowFloats);
        for (uint32_t y = first; y < last && !found.load(std::memory_order_relaxed); ++y)
            if (!rowIsFinite(viewRowIn(input, y, channels, scratch), rowFloats))
                found.store(true, std::memory_order_relaxed);
    });
    if (!found.load())
        return std::nullopt;
    NonFiniteTexels texels;
    texels.width_ = width;
    texels.height_ = height;
    texels.channels_ = channels;
    texels.plane_ = loadPlane(input, channels);
    texels.marks_.assign(rowFloats * height, 0);
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        for (uint32_t y = first; y < last; ++y) {
            float* row = texels.plane_.row(y);
            uint8_t* marks = texels.marks_.data() + y * rowFloats;
            for (std::size_t i = 0; i < rowFloats; ++i) {
                marks[i] = nonFiniteMark(row[i]);
                if (marks[i] != 0)
                    row[i] = 0.0f;
            }
        }
    });
    // The view is built on the address of plane_'s floats, so plane_ must keep that buffer for as
    // long as finiteInput() is used.
    texels.finite_ = NodeImage::view(width, height, channels == 4 ? StorageFormat::RGBAF32 : StorageFormat::GrayF32,
                                     reinterpret_cast<const uint8_t*>(texels.plane_.data()));
    if (!texels.finite_)
        return std::nullopt;
    return texels;
}

// The marks at start + k step, k < n, each ORed with those within `reach` of it.
void NonFiniteTexels::spreadAxis(std::size_t start, std::size_t step, uint32_t n, uint32_t reach, bool wrap,
                                 std::vector<uint8_t>& scratch)
{
    uint8_t* marks = marks_.data() + start;
    scratch.resize(n);
    uint8_t any = 0;
    for (uint32_t j = 0; j < n; ++j) {
        // The windows read this copy because the marks are overwritten below; read in place, a
        // mark already spread would spread again.
        scratch[j] = marks[j * step];
        any |= scratch[j];
    }
    if (any == 0)
        return;
    // 64 bits keep 2 * reach + 1 from overflowing. With n = 8, reach 4 gives 9 and fills the axis,
    // while reach 3 gives 7 and slides, so no texel is counted twice in one window.
    if (wrap && 2 * uint64_t(reach) + 1 >= n) { // every window wraps round the whole axis
        for (uint32_t j = 0; j < n; ++j)
            marks[j * step] = any;
        return;
    }
    // Counts of each kind in the window, slid along the axis.
    std::array<uint32_t, 3> counts{};
    const auto markAt = [&](int64_t j) -> uint8_t {
        if (wrap)
            return scratch[addressTexel(j, n, true)];
        // Past a clamped edge there is nothing to count, so the window is simply cut.
        return j >= 0 && j < int64_t(n) ? scratch[std::size_t(j)] : 0;
    };
    const auto count = [&](uint8_t mark, int sign) {
        for (uint32_t k = 0; k < 3; ++k)
            if (mark & (1u << k))
                counts[k] += uint32_t(sign);
    };
    for (int64_t j = -int64_t(reach); j <= int64_t(reach); ++j)
        count(markAt(j), 1);
    // Writes texel i, then slides the window to i + 1: with reach 2 at i = 3, texel 1 leaves and
    // texel 6 enters. n is at least 1 here, since an empty axis has returned with any == 0.
    for (uint32_t i = 0;; ++i) {
        uint8_t mark = 0;
        for (uint32_t k = 0; k < 3; ++k)
            if (counts[k] != 0)
                mark |= uint8_t(1u << k);
        marks[i * step] = mark;
        if (i + 1 == n)
            break;
        count(markAt(int64_t(i) - reach), -1);
        count(markAt(int64_t(i) + reach + 1), 1);
    }
}

void NonFiniteTexels::spread(double radiusX, double radiusY, SampleAddressing addressing)
{
    // A window of radius r covers [x - r - 0.5, x + r + 0.5]: part of every texel within ceil(r).
    const auto reachOf = [](double radius, uint32_t n) {
        // The cap at n comes before the cast, so a huge or infinite radius still fits uint32_t. A
        // radius of 1.25 reaches 2 texels; 0, negative and NaN radii reach none.
        return radius > 0.0 ? uint32_t(std::min(std::ceil(radius), double(n))) : 0u;
    };
    const uint32_t reachX = reachOf(radiusX, width_), reachY = reachOf(radiusY, height_);
    const std::size_t rowFloats = std::size_t(width_) * channels_;
    if (reachX > 0)
        parallelRows(height_, [&](uint32_t first, uint32_t last) {
            std::vector<uint8_t> scratch;
            for (uint32_t y = first; y < last; ++y)
                for (uint32_t c = 0; c < channels_; ++c)
                    spreadAxis(y * rowFloats + c, channels_, width_, reachX, addressing.wrapX, scratch);
        });
    // Runs on the marks the row pass has already widened, which makes the reach a rectangle: one
    // mark with reachX 2 and reachY 1 covers 5 by 3 texels. Each column of floats is a line of its
    // own, so workers write different bytes.
    if (reachY > 0)
        parallelRows(uint32_t(rowFloats), [&](uint32_t first, uint32_t last) {
            std::vector<uint8_t> scratch;
            for (uint32_t column = first; column < last; ++column)
                spreadAxis(column, rowFloats, height_, reachY, addressing.wrapY, scratch);
        });
}

void NonFiniteTexels::apply(uint32_t firstRow, uint32_t rows, std::size_t first, uint32_t count, float* values,
                            std::size_t stride) const
{
    const std::size_t rowFloats = std::size_t(width_) * channels_;
    for (uint32_t r = 0; r < rows; ++r) {
        // The marks are indexed from the image's origin, but values points at the block's first
        // float, so firstRow and first offset only the marks.
        const uint8_t* marks = marks_.data() + (firstRow + r) * rowFloats + first;
        float* out = values + r * stride;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t mark = marks[i];
            if (mark == 0)
                continue;
            // Only a mark of exactly one infinity gives that infinity. Mixed marks, such as 3 for
            // both signs or 5 for NaN with +inf, fall through to NaN.
            if (mark == positiveInfinity)
                out[i] = std::numeric_limits<float>::infinity();
            else if (mark == negativeInfinity)
                out[i] = -std::numeric_limits<float>::infinity();
            else
                out[i] = std::numeric_limits<float>::quiet_NaN();
        }
    }
}

} // namespace Vornik::QuelmCpu
