/*
 * Replaces calls of a costly function by linear interpolation between evenly spaced samples, and
 * keeps the real call for intervals where the line is too far off at its midpoint. Eager
 * construction fills the samples first, then the midpoint tests and the packed pairs. On demand,
 * the first lookup in an interval fills it under a mutex and publishes it through an atomic flag.
 * map evaluates four values at a time with the arithmetic of operator(), and falls back to single
 * evaluation whenever a group contains an exception.
 */
#include "platform/quelm_engine/src/kernels/point/SampledFunction.h"

#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <bit>
#include <cmath>
#include <emmintrin.h>
#include <limits>

namespace Vornik::QuelmCpu {

namespace {

constexpr float tolerance = 2e-7f;

} // namespace

SampledFunction::SampledFunction(double first, double last, std::function<float(double)> exact, Sampling sampling)
    : exactFunction_(std::move(exact)), first_(first), last_(last), step_((last - first) / intervals),
      scale_(intervals / (last - first)), onDemand_(sampling == Sampling::OnDemand), samples_(intervals + 1),
      exact_(intervals)
{
    // Leaving here keeps pairs_ empty, which SampledLanes takes as the sign that there is no table
    // to read.
    if (onDemand_) {
        sampled_.assign(intervals + 1, 0);
        ready_ = std::make_unique<std::atomic<bool>[]>(intervals);
        return;
    }
    parallelRows(intervals + 1, [&](uint32_t begin, uint32_t end) {
        for (uint32_t i = begin; i < end; ++i)
            samples_[i] = sampleAt(i);
    });
    // The midpoint tests need a pass of their own: interval i reads sample i + 1, which may belong
    // to another range of the first pass.
    pairs_.resize(intervals);
    parallelRows(intervals, [&](uint32_t begin, uint32_t end) {
        for (uint32_t i = begin; i < end; ++i) {
            exact_[i] = missesMidpoint(i);
            // A NaN first sample makes the interpolated value NaN whatever the fraction, so the
            // wide loops notice such an interval without reading exact_.
            const float a = exact_[i] ? std::numeric_limits<float>::quiet_NaN() : samples_[i];
            const float step = samples_[i + 1] - samples_[i];
            pairs_[i] = uint64_t(std::bit_cast<uint32_t>(a)) | uint64_t(std::bit_cast<uint32_t>(step)) << 32;
        }
    });
}

// The last sample is taken at last exactly, whatever the rounding of the steps.
float SampledFunction::sampleAt(uint32_t i) const
{
    return exactFunction_(i == intervals ? last_ : first_ + i * step_);
}

bool SampledFunction::missesMidpoint(uint32_t i) const
{
    const float mid = exactFunction_(first_ + (i + 0.5) * step_);
    const float line = 0.5f * (samples_[i] + samples_[i + 1]);
    // Negating the comparison makes a NaN difference count as a miss, so an interval with a NaN
    // sample or midpoint calls the function.
    return !(std::fabs(mid - line) <= tolerance);
}

void SampledFunction::sampleInterval(uint32_t i) const
{
    // The exact function runs with this mutex held, so it must not look up an unfilled interval of
    // the same object.
    std::lock_guard lock(mutex_);
    // Another thread may have filled the interval while this one waited for the lock.
    if (ready_[i].load(std::memory_order_relaxed))
        return;
    for (uint32_t k : {i, i + 1}) {
        // Intervals i - 1 and i share sample i. Writing it again would race with readers of a
        // neighbour already published, who take no lock.
        if (!sampled_[k]) {
            samples_[k] = sampleAt(k);
            sampled_[k] = 1;
        }
    }
    exact_[i] = missesMidpoint(i);
    // This store comes last: its release pairs with the acquire loads in operator() and map,
    // making the samples and exact_[i] visible to whoever sees the flag.
    ready_[i].store(true, std::memory_order_release);
}

void SampledFunction::map(float* values, uint32_t count, uint32_t stride, float below, float above) const
{
    const float firstValue = static_cast<float>(first_);
    const float lastValue = static_cast<float>(last_);
    const auto single = [&](float x) {
        if (x >= firstValue && x <= lastValue)
            return (*this)(x);
        return x < firstValue || std::isnan(x) ? below : above;
    };
    const __m128d first = _mm_set1_pd(first_);
    const __m128d scale = _mm_set1_pd(scale_);
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        float* v[4] = {values + std::size_t(k) * stride, values + std::size_t(k + 1) * stride,
                       values + std::size_t(k + 2) * stride, values + std::size_t(k + 3) * stride};
        const __m128 x = _mm_setr_ps(*v[0], *v[1], *v[2], *v[3]);
        const int inside = _mm_movemask_ps(
            _mm_and_ps(_mm_cmpge_ps(x, _mm_set1_ps(firstValue)), _mm_cmple_ps(x, _mm_set1_ps(lastValue))));
        // NaN fails both comparisons, so a single NaN or out-of-range value sends its whole group
        // one by one.
        if (inside != 0xF) {
            for (float* value : v)
                *value = single(*value);
            continue;
        }
        // s = (x - first) scale in double, its interval i (s lies in [0, intervals] here) and
        // the fraction s - i rounded to float, as operator() computes them.
        const __m128d sLow = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(x), first), scale);
        const __m128d sHigh = _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), first), scale);
        const __m128i iLow = _mm_cvttpd_epi32(sLow);
        const __m128i iHigh = _mm_cvttpd_epi32(sHigh);
        // With a range of 0 to 1, x = 1 gives s = 4096. The index is held at 4095 and the fraction
        // becomes 1, the end of the last interval.
        const __m128i last = _mm_set1_epi32(int32_t(intervals - 1));
        const auto clampIndex = [&](__m128i i) {
            const __m128i over = _mm_cmpgt_epi32(i, last);
            return _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, i));
        };
        const __m128i indexLow = clampIndex(iLow);
        const __m128i indexHigh = clampIndex(iHigh);
        const __m128 fraction = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(sLow, _mm_cvtepi32_pd(indexLow))),
                                              _mm_cvtpd_ps(_mm_sub_pd(sHigh, _mm_cvtepi32_pd(indexHigh))));
        alignas(16) int32_t index[4];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(index), indexLow);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(index + 2), indexHigh);
        bool exact = false;
        // All four flags are checked before any sample is read below, as an unfilled interval
        // still holds zeros.
        for (const int32_t i : index) {
            if (onDemand_ && !ready_[i].load(std::memory_order_acquire))
                sampleInterval(uint32_t(i));
            exact = exact || exact_[i] != 0;
        }
        if (exact) {
            for (float* value : v)
                *value = single(*value);
            continue;
        }
        const __m128 a = _mm_setr_ps(samples_[index[0]], samples_[index[1]], samples_[index[2]], samples_[index[3]]);
        const __m128 b = _mm_setr_ps(samples_[index[0] + 1], samples_[index[1] + 1], samples_[index[2] + 1],
                                     samples_[index[3] + 1]);
        alignas(16) float mapped[4];
        _mm_store_ps(mapped, _mm_add_ps(a, _mm_mul_ps(fraction, _mm_sub_ps(b, a))));
        for (int l = 0; l < 4; ++l)
            *v[l] = mapped[l];
    }
    for (; k < count; ++k)
        values[std::size_t(k) * stride] = single(values[std::size_t(k) * stride]);
}

} // namespace Vornik::QuelmCpu
