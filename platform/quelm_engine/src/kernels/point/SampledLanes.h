#pragma once
// Up to four sampled functions' tables side by side, for row loops on every instruction set.

#include "platform/quelm_engine/src/kernels/point/SampledFunction.h"
#include "platform/quelm_engine/src/kernels/SimdLevel.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Vornik::QuelmCpu {

// The tables of up to four eagerly sampled functions side by side, for row loops that take
// value k of a run through function k % 4 (the channels of colour texels, or one function in
// every lane for gray values). Plain data, so the loops of every instruction set read it.
struct SampledLaneTables {
    // Interval i of lane c at intervals[c][i]: its first sample a and the step b - a to the
    // next (the difference the interpolation takes), side by side, so one 8-byte load gets
    // both. a is NaN where the interval is evaluated exactly.
    const uint64_t* intervals[4] = {};
    alignas(32) double first[4] = {};
    alignas(32) double scale[4] = {};
    // Every lane's range starts at +0 and its scale is a power of two: then
    // (x - first) scale is exact in float as in double, and so are the interval and fraction.
    bool floatSteps = false;
    alignas(16) float floatScale[4] = {};
    alignas(16) float firstValue[4] = {};
    alignas(16) float lastValue[4] = {};
    alignas(16) float below[4] = {};
    alignas(16) float above[4] = {};
    alignas(16) int32_t keep[4] = {}; // all bits set: the lane's values stay as they are
    // The lane's function at x, for the values whose interpolation gave NaN: intervals
    // evaluated exactly, or NaN samples (rare: the loops call back into the baseline code).
    float (*value)(const void* owner, uint32_t lane, float x) = nullptr;
    const void* owner = nullptr;
};

// Maps the leading values of a run (lane k % 4) from `in` to `out` (the same run, or runs that
// do not overlap) in groups of eight values (AVX2) or sixteen (AVX-512), and returns how many
// it mapped: values in [firstValue, lastValue] as the lane's SampledFunction gives them,
// values below the range or NaN `below`, values above it `above`.
using SampledLaneMapper = std::size_t (*)(const SampledLaneTables& tables, const float* in, float* out,
                                          std::size_t count);
std::size_t mapSampledLanesAvx2(const SampledLaneTables& tables, const float* in, float* out, std::size_t count);
std::size_t mapSampledLanesAvx512(const SampledLaneTables& tables, const float* in, float* out, std::size_t count);

// The widest mapper of this level, or null for the baseline.
inline SampledLaneMapper sampledLaneMapper(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Sse2: return nullptr;
    case SimdLevel::Avx2: return mapSampledLanesAvx2;
    default: return mapSampledLanesAvx512; // AVX-512 and wider
    }
}

// Up to four sampled functions applied to runs of interleaved values: value k through
// functions[k % 4] (null leaves it), with the same bits as SampledFunction::map value by
// value. For processors with AVX2 (`available`); `level` picks the loops (tests).
class SampledLanes {
public:
    // Functions sampled on demand have no interval pairs: their values go one by one.
    SampledLanes(std::array<const SampledFunction*, 4> functions, std::array<float, 4> below,
                 std::array<float, 4> above, SimdLevel level = hostSimdLevel(SimdLevel::Avx512));
    // The tables name the object itself (the owner of their callback).
    SampledLanes(const SampledLanes&) = delete;
    SampledLanes& operator=(const SampledLanes&) = delete;

    static bool available() { return hostSimdLevel() >= SimdLevel::Avx2; }

    // out[k] = the mapped in[k] for k < count (in and out the same run, or runs that do not
    // overlap); the run starts at lane 0.
    void map(const float* in, float* out, std::size_t count) const;

private:
    float single(uint32_t lane, float x) const;
    static float value(const void* owner, uint32_t lane, float x);

    std::array<const SampledFunction*, 4> functions_;
    SampledLaneMapper mapper_;
    SampledLaneTables tables_;
    bool empty_ = true;
};

} // namespace Vornik::QuelmCpu
