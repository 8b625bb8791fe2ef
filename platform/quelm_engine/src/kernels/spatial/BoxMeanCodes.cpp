#include "platform/quelm_engine/src/kernels/spatial/BoxMeanCodes.h"

#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/kernels/spatial/BoxMeanWindow.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <cstring>
#include <emmintrin.h>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

using Sums4 = uint32_t __attribute__((vector_size(16)));
using Words4 = uint16_t __attribute__((vector_size(8)));
using Ints4 = int32_t __attribute__((vector_size(16)));
using Floats4 = float __attribute__((vector_size(16)));
using Codes4 = uint8_t __attribute__((vector_size(4)));

// Sums of a row are at most 257 x 255 codes: they fit 16 bits.
constexpr uint32_t widestWindow = 257;

bool wholeRadius(double radius)
{
    return radius >= 1.0 && radius <= (widestWindow - 1) / 2 && radius == std::floor(radius);
}

// A texel's four codes as 16-bit lanes (the low four of the register).
__m128i texelCodes(const uint8_t* texel)
{
    int32_t word;
    std::memcpy(&word, texel, sizeof word);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), _mm_setzero_si128());
}

// Columns [first, last) of the image, as a band's share of them.
struct ColumnSpan {
    uint32_t first;
    uint32_t last;
    std::size_t values() const { return std::size_t(last - first) * 4; }
};

// The window sums of the span's texels of one row, channel by channel, sliding along it; in
// 16-bit lanes, where they fit (the steps between may wrap round, the sums do not).
void sumRow(const uint8_t* row, const std::vector<uint32_t>& samples, ColumnSpan span, uint32_t window, uint16_t* sums)
{
    __m128i sum = _mm_setzero_si128();
    for (uint32_t j = 0; j < window; ++j)
        sum = _mm_add_epi16(sum, texelCodes(row + 4 * std::size_t(samples[span.first + j])));
    for (uint32_t x = span.first; x < span.last; ++x) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(sums + 4 * std::size_t(x - span.first)), sum);
        sum = _mm_add_epi16(sum, texelCodes(row + 4 * std::size_t(samples[x + window])));
        sum = _mm_sub_epi16(sum, texelCodes(row + 4 * std::size_t(samples[x])));
    }
}

Sums4 widened(const uint16_t* words)
{
    Words4 v;
    std::memcpy(&v, words, sizeof v);
    return __builtin_convertvector(v, Sums4);
}

// The input rows a band reads: the image's own, or for a blur written over its input the
// copies taken before any band wrote (rows a band reads after they were written over).
struct SourceRows {
    const NodeImage& in;
    std::vector<int32_t> copyOf; // per row: its copy's number, -1 for none (empty: no copies)
    std::vector<uint8_t> copies;

    const uint8_t* row(uint32_t y) const
    {
        if (copyOf.empty() || copyOf[y] < 0)
            return in.row(y);
        return copies.data() + std::size_t(copyOf[y]) * in.rowBytes();
    }
};

// Rows [first, last) of the span's columns: the row sums of the window's rows in a ring, their
// column sums slid down the band. Output row y is written once the window has read its rows up
// to y + ry, and the band reads input rows after y only from then on.
void blurBand(const SourceRows& source, NodeImage& out, uint32_t first, uint32_t last, ColumnSpan span,
              uint32_t radiusX, uint32_t radiusY, const std::vector<uint32_t>& columns, const std::vector<uint32_t>& rows)
{
    const uint32_t windowX = 2 * radiusX + 1, windowY = 2 * radiusY + 1;
    const std::size_t values = span.values();
    // The ring's rows and the column sums, in the thread's kept scratch.
    const std::size_t ringWords = values * windowY;
    float* scratch = threadRowScratch((ringWords + 1) / 2 + values);
    auto* ring = reinterpret_cast<uint16_t*>(scratch);
    auto* columnSums = reinterpret_cast<uint32_t*>(scratch + (ringWords + 1) / 2);
    const auto ringRow = [&](uint32_t position) { return ring + std::size_t(position % windowY) * values; };

    std::fill(columnSums, columnSums + values, 0u);
    for (uint32_t j = 0; j < windowY; ++j) {
        uint16_t* sums = ringRow(first + j);
        sumRow(source.row(rows[first + j]), columns, span, windowX, sums);
        for (std::size_t i = 0; i < values; ++i)
            columnSums[i] += sums[i];
    }
    const float scale = 1.0f / float(windowX * windowY);
    for (uint32_t y = first; y < last; ++y) {
        uint8_t* target = out.row(y) + 4 * std::size_t(span.first);
        for (std::size_t i = 0; i < values; i += 4) {
            Sums4 s;
            std::memcpy(&s, columnSums + i, sizeof s);
            const Floats4 mean = __builtin_convertvector(__builtin_convertvector(s, Ints4), Floats4) * scale + 0.5f;
            const Codes4 codes = __builtin_convertvector(__builtin_convertvector(mean, Ints4), Codes4);
            std::memcpy(target + i, &codes, sizeof codes);
        }
        if (y + 1 == last)
            break;
        // The window leaves row position y and takes position y + windowY, in the same slot.
        uint16_t* slot = ringRow(y);
        for (std::size_t i = 0; i < values; i += 4) {
            Sums4 s;
            std::memcpy(&s, columnSums + i, sizeof s);
            s -= widened(slot + i);
            std::memcpy(columnSums + i, &s, sizeof s);
        }
        sumRow(source.row(rows[y + windowY]), columns, span, windowX, slot);
        for (std::size_t i = 0; i < values; i += 4) {
            Sums4 s;
            std::memcpy(&s, columnSums + i, sizeof s);
            s += widened(slot + i);
            std::memcpy(columnSums + i, &s, sizeof s);
        }
    }
}

// For a blur written over its input, in bands of `grain` rows: copies of the rows a band reads
// that another band writes, or that it reads after writing them itself (wrapped round to its
// first rows).
void copyRowsReadAfterWrites(SourceRows& source, const std::vector<uint32_t>& rows, uint32_t radiusY, uint32_t grain)
{
    const uint32_t height = source.in.height(), windowY = 2 * radiusY + 1;
    source.copyOf.assign(height, -1);
    int32_t copies = 0;
    const auto mark = [&](uint32_t y) {
        if (source.copyOf[y] < 0)
            source.copyOf[y] = copies++;
    };
    for (uint32_t first = 0; first < height; first += grain) {
        const uint32_t last = std::min(height, first + grain);
        for (uint32_t j = 0; j < windowY; ++j)
            if (rows[first + j] < first || rows[first + j] >= last)
                mark(rows[first + j]);
        for (uint32_t y = first; y + 1 < last; ++y) // read once row y is written
            if (const uint32_t read = rows[y + windowY]; read < first || read >= last || read <= y)
                mark(read);
    }
    const std::size_t rowBytes = source.in.rowBytes();
    source.copies.resize(std::size_t(copies) * rowBytes);
    for (uint32_t y = 0; y < height; ++y)
        if (source.copyOf[y] >= 0)
            std::memcpy(source.copies.data() + std::size_t(source.copyOf[y]) * rowBytes, source.in.row(y), rowBytes);
}

// The rows of a band. Each band sums the 2 ry rows before its first once more: bands of at
// least eight windows, as many for every worker where there are enough of them (up to four
// each, so that a slow worker evens out), shared out evenly. 13 bands of 170 rows on three
// workers (a 2048 x 2048 blur of radius 8) kept two of them waiting for the one with five.
uint32_t bandRows(uint32_t height, uint32_t radiusY, uint32_t workers)
{
    const uint32_t most = std::max(1u, height / (8 * (2 * radiusY + 1)));
    const uint32_t bands = std::min(most, std::max(1u, workers) * std::clamp(most / std::max(1u, workers), 1u, 4u));
    return (height + bands - 1) / bands;
}

// All rows of `out`, the workers sharing its columns, two spans each of at least 64 columns, so
// that each input row is summed once.
void blurInSpans(const SourceRows& source, NodeImage& out, uint32_t radiusX, uint32_t radiusY,
                 const std::vector<uint32_t>& columns, const std::vector<uint32_t>& rows)
{
    const uint32_t width = out.width();
    const uint32_t spans = std::clamp(width / 64, 1u, 2 * std::max(1u, parallelWorkers()));
    parallelRows(spans, [&](uint32_t firstSpan, uint32_t lastSpan) {
        for (uint32_t span = firstSpan; span < lastSpan; ++span) {
            const auto begin = static_cast<uint32_t>(uint64_t(span) * width / spans);
            const auto end = static_cast<uint32_t>(uint64_t(span + 1) * width / spans);
            blurBand(source, out, 0, out.height(), {begin, end}, radiusX, radiusY, columns, rows);
        }
    }, 1);
}

} // namespace

bool boxMeanCodesFit(double radiusX, double radiusY)
{
    if (!wholeRadius(radiusX) || !wholeRadius(radiusY))
        return false;
    return uint64_t(2 * radiusX + 1) * uint64_t(2 * radiusY + 1) <= boxMeanCodesLargestWindow;
}

void boxMeanCodes(const NodeImage& in, NodeImage& out, double radiusX, double radiusY, SampleAddressing addressing)
{
    const auto rx = static_cast<uint32_t>(radiusX), ry = static_cast<uint32_t>(radiusY);
    const std::vector<uint32_t> columns = BoxMeanOf::windowSamples(in.width(), rx, addressing.wrapX);
    const std::vector<uint32_t> rows = BoxMeanOf::windowSamples(in.height(), ry, addressing.wrapY);
    const uint32_t grain = bandRows(in.height(), ry, parallelWorkers());
    const uint32_t bands = (in.height() + grain - 1) / grain;
    SourceRows source{in, {}, {}};
    // Too few rows for a band on each worker (a band spans eight windows at least: the 512 x 512
    // wide blur, radius 16, was one band on one thread of three): they share the columns.
    if (bands < parallelWorkers() && &in != &out) {
        blurInSpans(source, out, rx, ry, columns, rows);
        return;
    }
    // Over its input: each band reads the rows others write from copies.
    if (&in == &out)
        copyRowsReadAfterWrites(source, rows, ry, grain);
    parallelRows(bands, [&](uint32_t firstBand, uint32_t lastBand) {
        for (uint32_t band = firstBand; band < lastBand; ++band)
            blurBand(source, out, band * grain, std::min(in.height(), (band + 1) * grain), {0, in.width()}, rx, ry,
                     columns, rows);
    }, 1);
}

void boxMeanCodesOfWindow(const NodeImage& window, NodeImage& out, double radiusX, double radiusY, bool wrapX)
{
    const auto rx = static_cast<uint32_t>(radiusX), ry = static_cast<uint32_t>(radiusY);
    const std::vector<uint32_t> columns = BoxMeanOf::windowSamples(window.width(), rx, wrapX);
    // Position j of the window is its row j; the position past the last is never read.
    std::vector<uint32_t> rows(std::size_t(out.height()) + 2 * ry + 1);
    std::iota(rows.begin(), rows.end(), 0u);
    rows.back() = window.height() - 1;
    // The workers share the band's columns.
    blurInSpans(SourceRows{window, {}, {}}, out, rx, ry, columns, rows);
}

} // namespace Vornik::QuelmCpu
