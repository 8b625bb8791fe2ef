// Built with -ffp-contract=off, as SurfaceRescale.cpp: every weight and sum rounds as
// FreeImage's do.
#include "image/surfaces/RowResampling.h"

#include "image/ProcessorFeatures.h"
#include "image/surfaces/ResamplingLoops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Zelk::Surfaces {

namespace {

// FreeImage's filters: the box of half-width 0.5 (its edges inside), the tent of half-width 1.
double filterWidth(RescaleFilter filter)
{
    return filter == RESCALE_BILINEAR ? 1.0 : 0.5;
}

double filterAt(RescaleFilter filter, double x)
{
    x = std::fabs(x);
    if (filter == RESCALE_BILINEAR)
        return x < 1.0 ? 1.0 - x : 0.0;
    return x <= 0.5 ? 1.0 : 0.0;
}

// The row loops this processor runs: their AVX2 form where it has AVX2.
struct Loops
{
    decltype(&ResamplingLoops::acrossAvx2) across;
    decltype(&ResamplingLoops::addWeightedAvx2) addWeighted;
    decltype(&ResamplingLoops::storeRoundedAvx2) storeRounded;
};

const Loops& loops()
{
    using namespace ResamplingLoops;
    static const Loops chosen = Image::Codec::processorHasAvx2()
                                    ? Loops{acrossAvx2, addWeightedAvx2, storeRoundedAvx2}
                                    : Loops{across<Baseline>, addWeighted<Baseline>, storeRounded<Baseline>};
    return chosen;
}

} // namespace

ResamplingAxis resamplingAxis(uint32_t source, uint32_t target, RescaleFilter filter)
{
    ResamplingAxis axis;
    const double scale = double(target) / double(source);
    const double stretch = scale < 1.0 ? scale : 1.0;
    const double width = filterWidth(filter) / stretch;
    for (uint32_t u = 0; u < target; ++u) {
        const double centre = double(u) / scale + 0.5 / scale;
        const int64_t left = std::max<int64_t>(0, int64_t(std::floor(centre - width + 0.5)));
        const int64_t right = std::min<int64_t>(int64_t(std::floor(centre + width + 0.5)), source);
        const size_t offset = axis.weights.size();
        double total = 0.0;
        for (int64_t i = left; i < right; ++i) {
            const double weight = stretch * filterAt(filter, stretch * (centre - double(i) - 0.5));
            axis.weights.push_back(weight);
            total += weight;
        }
        if (total > 0.0 && total != 1.0)
            for (size_t k = offset; k < axis.weights.size(); ++k)
                axis.weights[k] /= total;
        axis.first.push_back(uint32_t(left));
        axis.count.push_back(uint32_t(std::max<int64_t>(right - left, 0)));
        axis.offset.push_back(offset);
    }
    return axis;
}

bool RowResampling::takes(SurfaceFormat format)
{
    const SurfaceFormat component = getComponentType(format);
    const unsigned channels = getChannelCount(format);
    return (component == PF_LUM8 || component == PF_LUM16 || component == PF_LUM32F) && channels != 2 &&
           channels >= 1 && channels <= 4;
}

namespace {

// Jobs run one after another on the calling thread.
void inTurn(unsigned count, const std::function<void(unsigned)>& job)
{
    for (unsigned i = 0; i < count; ++i)
        job(i);
}

} // namespace

RowResampling::RowResampling(const SurfaceDesc& source, uint32_t width, uint32_t height, RescaleFilter filter)
    : source_(source),
      horizontal_(resamplingAxis(source.width, width, filter)),
      vertical_(resamplingAxis(source.height, height, filter)),
      horizontalFirst_(width < source.width)
{
    const size_t pixelBytes = getBytesPerPixel(source.pixelFormat);
    rowBytes_ = size_t(horizontalFirst_ ? width : source.width) * pixelBytes;
    SurfaceDesc desc = source;
    desc.width = width;
    desc.height = height;
    desc.stride = int64_t(width) * int64_t(pixelBytes);
    target_ = Surface(desc, 64);
    if (!target_.pixels)
        throw std::bad_alloc();
}

uint64_t RowResampling::windowBytes(const SurfaceDesc& source, uint32_t width, uint32_t height, RescaleFilter filter)
{
    const ResamplingAxis vertical = resamplingAxis(source.height, height, filter);
    uint32_t rows = 1;
    for (const uint32_t count : vertical.count)
        rows = std::max(rows, count);
    return uint64_t(rows + 1) * (width < source.width ? width : source.width) * getBytesPerPixel(source.pixelFormat);
}

void RowResampling::add(const unsigned char* row)
{
    std::vector<unsigned char>& held = window_.emplace_back(rowBytes_);
    if (horizontalFirst_)
        loops().across(source_.pixelFormat, horizontal_, row, held.data());
    else
        std::memcpy(held.data(), row, rowBytes_);
    ++added_;
    finishRows(inTurn);
}

void RowResampling::add(const Surface& rows, const Jobs& jobs)
{
    const uint32_t count = rows.desc.height;
    const size_t first = window_.size();
    for (uint32_t y = 0; y < count; ++y)
        window_.emplace_back(rowBytes_);
    if (horizontalFirst_) {
        jobs(count,
             [&](unsigned y) { loops().across(source_.pixelFormat, horizontal_, rows.row(y), window_[first + y].data()); });
    } else {
        for (uint32_t y = 0; y < count; ++y)
            std::memcpy(window_[first + y].data(), rows.row(y), rowBytes_);
    }
    added_ += count;
    finishRows(jobs);
}

void RowResampling::finishRow(uint32_t y, std::vector<double>& sums, std::vector<unsigned char>& between) const
{
    const SurfaceFormat component = getComponentType(source_.pixelFormat);
    sums.assign(rowBytes_ / getBytesPerChannel(source_.pixelFormat), 0.0);
    const double* weight = vertical_.weights.data() + vertical_.offset[y];
    for (uint32_t k = 0; k < vertical_.count[y]; ++k) {
        const unsigned char* row = window_[vertical_.first[y] + k - windowFirst_].data();
        loops().addWeighted(component, sums.data(), sums.size(), weight[k], row);
    }
    unsigned char* out = target_.row(y);
    const bool across = !horizontalFirst_ && target_.desc.width != source_.width;
    if (across)
        between.resize(rowBytes_);
    unsigned char* rounded = across ? between.data() : out;
    loops().storeRounded(component, sums.data(), sums.size(), rounded);
    if (across)
        loops().across(source_.pixelFormat, horizontal_, rounded, out);
}

void RowResampling::finishRows(const Jobs& jobs)
{
    const uint32_t height = target_.desc.height;
    uint32_t last = targetRow_;
    while (last < height && vertical_.first[last] + vertical_.count[last] <= added_)
        ++last;
    // A few runs of rows, each with its own sums.
    const uint32_t rows = last - targetRow_;
    const unsigned runs = std::min<uint32_t>(rows, 8);
    if (runs == 1) {
        finishRow(targetRow_, sums_, between_);
    } else if (runs > 1) {
        jobs(runs, [&](unsigned run) {
            std::vector<double> sums;
            std::vector<unsigned char> between;
            for (uint32_t y = targetRow_ + uint32_t(uint64_t(rows) * run / runs);
                 y < targetRow_ + uint32_t(uint64_t(rows) * (run + 1) / runs); ++y)
                finishRow(y, sums, between);
        });
    }
    targetRow_ = last;
    // Rows no later target row reads; windows only move down.
    const uint32_t keepFrom = targetRow_ < height ? vertical_.first[targetRow_] : added_;
    while (windowFirst_ < keepFrom && !window_.empty()) {
        window_.pop_front();
        ++windowFirst_;
    }
}

Surface RowResampling::take()
{
    return std::move(target_);
}

} // namespace Zelk::Surfaces
