/*
 * Flattens up to four sampled functions into plain tables that the AVX2 and AVX-512 loops read,
 * and maps interleaved runs through them. The constructor chooses the mapper and fills the tables.
 * map gives it the leading groups and finishes the rest with single, while value is the way back
 * from the loops to a function. Functions and their pairs are held by pointer, so they must
 * outlive this object.
 */
#include "platform/quelm_engine/src/kernels/point/SampledLanes.h"

#include <algorithm>
#include <cmath>

namespace Vornik::QuelmCpu {

SampledLanes::SampledLanes(std::array<const SampledFunction*, 4> functions, std::array<float, 4> below,
                           std::array<float, 4> above, SimdLevel level)
    : functions_(functions), mapper_(sampledLaneMapper(level))
{
    tables_.floatSteps = true;
    for (uint32_t c = 0; c < 4; ++c) {
        const SampledFunction* f = functions[c];
        tables_.keep[c] = f == nullptr ? -1 : 0;
        if (f == nullptr) {
            tables_.floatScale[c] = 1.0f;
            continue;
        }
        empty_ = false;
        // One function without pairs turns the wide loop off for all four lanes.
        if (f->pairs_.empty())
            mapper_ = nullptr;
        tables_.intervals[c] = f->pairs_.data();
        tables_.first[c] = f->first_;
        tables_.scale[c] = f->scale_;
        int exponent = 0;
        // frexp returns exactly 0.5 for a power of two: 4096 is 0.5 * 2^13, while 4096 / 3 gives
        // about 0.67 and keeps the double path.
        const bool powerOfTwo = std::frexp(f->scale_, &exponent) == 0.5 && exponent > -100 && exponent < 100;
        tables_.floatSteps = tables_.floatSteps && f->first_ == 0.0 && !std::signbit(f->first_) && powerOfTwo;
        tables_.floatScale[c] = static_cast<float>(f->scale_);
        tables_.firstValue[c] = static_cast<float>(f->first_);
        tables_.lastValue[c] = static_cast<float>(f->last_);
        tables_.below[c] = below[c];
        tables_.above[c] = above[c];
    }
    // Identity lanes look up interval 0 of another lane, and keep their values.
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t other = 0; other < 4 && tables_.intervals[c] == nullptr; ++other)
            tables_.intervals[c] = tables_.intervals[other];
    tables_.value = value;
    tables_.owner = this;
}

float SampledLanes::value(const void* owner, uint32_t lane, float x)
{
    return (*static_cast<const SampledLanes*>(owner)->functions_[lane])(x);
}

// What SampledFunction::map gives a single value of the lane.
float SampledLanes::single(uint32_t lane, float x) const
{
    const SampledFunction* f = functions_[lane];
    if (f == nullptr)
        return x;
    if (x >= tables_.firstValue[lane] && x <= tables_.lastValue[lane])
        return (*f)(x);
    return x < tables_.firstValue[lane] || std::isnan(x) ? tables_.below[lane] : tables_.above[lane];
}

void SampledLanes::map(const float* in, float* out, std::size_t count) const
{
    if (empty_) {
        // std::copy does not allow a destination that starts inside its source, so an in-place run
        // is left alone.
        if (in != out)
            std::copy(in, in + count, out);
        return;
    }
    // Mappers stop at a multiple of 8 or 16, so k % 4 still names the right lane: of 20 values
    // AVX2 maps 16, and value 16 is lane 0.
    std::size_t k = mapper_ != nullptr ? mapper_(tables_, in, out, count) : 0;
    for (; k < count; ++k)
        out[k] = single(uint32_t(k % 4), in[k]);
}

} // namespace Vornik::QuelmCpu
