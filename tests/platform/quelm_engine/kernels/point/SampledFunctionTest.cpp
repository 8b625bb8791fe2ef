#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/kernels/point/SampledFunction.h"
#include "platform/quelm_engine/src/kernels/point/SampledLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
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

// map runs four values at a time; every value must get the bits of operator() inside the
// range and the given end values outside it (NaN below), in straight and steep intervals,
// at both ends exactly, with strides and a count that leaves a tail.
TEST(SampledFunction, MapGivesTheBitsOfSingleValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const double first = -0.2, last = 1.3;
    const auto steep = [](double x) { return float(std::cbrt(x - 0.3)); };
    std::vector<float> xs = {float(first), float(last), std::nanf(""), inf, -inf, -0.5f, 2.0f, 0.3f, 0.0f, -0.0f,
                             std::nextafter(float(last), inf), std::nextafter(float(first), -inf)};
    for (uint32_t k = 0; k <= 3001; ++k)
        xs.push_back(float(first + (last - first) * k / 3000.0));
    const float below = -7.0f, above = 9.0f;
    for (const auto sampling : {SampledFunction::Sampling::Eager, SampledFunction::Sampling::OnDemand})
        for (const uint32_t stride : {1u, 4u}) {
            SCOPED_TRACE(stride);
            const SampledFunction function(first, last, steep, sampling);
            std::vector<float> values(xs.size() * stride, 0.5f);
            for (std::size_t i = 0; i < xs.size(); ++i)
                values[i * stride] = xs[i];
            function.map(values.data(), uint32_t(xs.size()), stride, below, above);
            for (std::size_t i = 0; i < xs.size(); ++i) {
                const float x = xs[i];
                const float expected = x >= float(first) && x <= float(last)
                                           ? function(x)
                                           : (x < float(first) || std::isnan(x) ? below : above);
                ASSERT_EQ(std::bit_cast<uint32_t>(values[i * stride]), std::bit_cast<uint32_t>(expected)) << "x = " << x;
                for (uint32_t c = 1; c < stride; ++c)
                    ASSERT_EQ(values[i * stride + c], 0.5f);
            }
        }
}

// The lanes run eight (AVX2) or sixteen (AVX-512) values a register (float steps for ranges
// from 0 of a power-of-two length, double steps otherwise): each value must get the bits map
// gives it alone through its lane's function, identity lanes stay as they are, and a count
// that is no multiple of the register leaves a tail for the single-value path. Values: both ends and just past them,
// NaN, infinities, signed zeros, steep intervals evaluated exactly, and a dense sweep.
TEST(SampledFunction, LanesGiveTheBitsOfMapValueByValue)
{
    if (!SampledLanes::available())
        GTEST_SKIP() << "no AVX2 on this processor";
    const float inf = std::numeric_limits<float>::infinity();
    const SampledFunction unit(0.0, 1.0, [](double x) { return float(x * x * (3.0 - 2.0 * x)); });
    const SampledFunction half(0.0, 0.5, [](double x) { return float(std::cbrt(x - 0.2)); });
    const SampledFunction shifted(-0.2, 1.3, [](double x) { return float(std::cbrt(x - 0.3)); });
    const SampledFunction narrow(0.2, 0.8, [](double x) { return float(x < 0.5 ? 2.0 * x : 0.4 - x); });
    const SampledFunction lazy(0.0, 1.0, [](double x) { return float(x * x); }, SampledFunction::Sampling::OnDemand);
    const struct {
        const char* name;
        std::array<const SampledFunction*, 4> functions;
    } cases[] = {
        {"float steps, every lane", {&unit, &unit, &unit, &unit}},
        {"float steps, identity lanes", {&half, nullptr, &unit, nullptr}},
        {"double steps", {&shifted, &unit, &narrow, &half}},
        {"double steps, identity lanes", {nullptr, &narrow, nullptr, &shifted}},
        {"sampled on demand, value by value", {&unit, &lazy, nullptr, &narrow}},
    };
    std::vector<float> xs = {0.0f, -0.0f, 1.0f, 0.5f, 0.2f, 0.8f, -0.2f, 1.3f, 0.3f, std::nanf(""), inf, -inf,
                             std::nextafter(1.0f, inf), std::nextafter(0.0f, -inf), std::nextafter(0.2f, 0.0f),
                             std::nextafter(0.8f, inf), std::nextafter(1.3f, inf), 1e-40f};
    for (uint32_t k = 0; k <= 4001; ++k)
        xs.push_back(float(-0.3 + 1.7 * k / 4000.0));
    const std::array<float, 4> below = {-1.0f, -2.0f, -3.0f, -4.0f}, above = {5.0f, 6.0f, 7.0f, 8.0f};
    for (const SimdLevel level : {SimdLevel::Avx2, SimdLevel::Avx512})
    for (const auto& c : cases) {
        if (hostSimdLevel(level) != level)
            continue;
        SCOPED_TRACE(std::string(c.name) + (level == SimdLevel::Avx2 ? ", AVX2" : ", AVX-512"));
        const SampledLanes lanes(c.functions, below, above, level);
        // Each x in every lane, and runs of 8 k + 1 to 8 k + 7 values.
        std::vector<float> values;
        for (const float x : xs)
            for (int lane = 0; lane < 4; ++lane)
                values.push_back(x);
        for (const std::size_t count : {values.size(), std::size_t(8 * 37 + 5), std::size_t(3)}) {
            std::vector<float> mapped(values.begin(), values.begin() + count);
            lanes.map(mapped.data(), mapped.data(), count);
            std::vector<float> copied(count);
            lanes.map(values.data(), copied.data(), count);
            ASSERT_EQ(0, std::memcmp(mapped.data(), copied.data(), count * sizeof(float))) << "from another run";
            for (std::size_t k = 0; k < count; ++k) {
                const SampledFunction* f = c.functions[k % 4];
                float expected = values[k];
                if (f != nullptr)
                    f->map(&expected, 1, 1, below[k % 4], above[k % 4]);
                ASSERT_EQ(std::bit_cast<uint32_t>(mapped[k]), std::bit_cast<uint32_t>(expected))
                    << "value " << k << ", x = " << values[k];
            }
        }
    }
}

} // namespace
} // namespace Vornik::QuelmCpu
