#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/kernels/SampledFunction.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace Vornik::QuelmCpu {
namespace {

// Sampling on demand gives the bits of sampling everything first, wherever the values fall:
// on sample points, inside straight and inside steep intervals, at the ends, NaN, and from
// many threads at once.
TEST(SampledFunction, OnDemandGivesTheBitsOfEagerSampling)
{
    const struct {
        const char* name;
        double first, last;
        float (*exact)(double);
    } functions[] = {
        {"smooth", 0.0, 1.0, [](double x) { return float(x * x * (3.0 - 2.0 * x)); }},
        {"steep near 0.3", -0.2, 1.3, [](double x) { return float(std::cbrt(x - 0.3)); }},
        {"kinked", 0.1, 0.9, [](double x) { return float(x < 0.5 ? x : 1.0 - 0.25 * x); }},
    };
    std::vector<double> xs;
    for (uint32_t code = 0; code < 256; ++code)
        xs.push_back(code / 255.0);
    for (uint32_t k = 0; k <= 2000; ++k)
        xs.push_back(-0.2 + 1.5 * k / 2000.0);
    xs.push_back(std::numeric_limits<double>::quiet_NaN());
    for (const auto& f : functions) {
        SCOPED_TRACE(f.name);
        const SampledFunction eager(f.first, f.last, f.exact);
        const SampledFunction onDemand(f.first, f.last, f.exact, SampledFunction::Sampling::OnDemand);
        std::vector<float> lazy(xs.size());
        parallelRows(uint32_t(xs.size()), [&](uint32_t begin, uint32_t end) {
            for (uint32_t i = begin; i < end; ++i)
                lazy[i] = onDemand(std::clamp(xs[i], f.first, f.last));
        });
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const double x = std::clamp(xs[i], f.first, f.last);
            ASSERT_EQ(std::bit_cast<uint32_t>(lazy[i]), std::bit_cast<uint32_t>(eager(x))) << "x = " << x;
        }
    }
}

} // namespace
} // namespace Vornik::QuelmCpu
