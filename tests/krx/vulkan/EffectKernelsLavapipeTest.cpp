// The compute kernels of the built-in effects on Mesa's software device, each got from the effect
// database and dispatched through an immediate state context as a caller of the engine does, and
// compared with a CPU reference written here: prefix sums and their inverses, min/max reduction
// steps and the seven preparation kernels of an environment light (alias tables judged by the
// distribution they stand for).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "krx/Logger.h"
#include "krx/PixelFormat.h"
#include "krx/StaticModules.h"
#include "krx/vulkan/VulkanAPI.h"
#include "tests/krx/KrxModules.h"
#include "tests/support/Lavapipe.h"
#include "tools/krx-common/EffectKernels.h"

namespace {

using KrxTools::EffectKernels;

struct Image {
    uint32_t width = 0, height = 0;
    std::vector<float> values; // one channel, top row first
    float at(uint32_t x, uint32_t y) const { return values[size_t(y) * width + x]; }
};

struct AliasEntry {
    float probability;
    uint32_t alias;
};

template <typename T>
std::vector<T> asArray(const std::vector<uint8_t>& bytes)
{
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

// CPU references.

std::vector<float> rowPrefixSums(const Image& image)
{
    std::vector<float> sums(image.values.size());
    for (uint32_t y = 0; y < image.height; ++y) {
        float sum = 0.0f;
        for (uint32_t x = 0; x < image.width; ++x)
            sums[size_t(y) * image.width + x] = sum += image.at(x, y);
    }
    return sums;
}

// For N samples u_k = (k + 0.5)/N of a non-decreasing prefix-sum run, the range of indices a
// correct inversion may answer: the smallest index whose sum reaches u_k x total, with the target
// moved by a relative 1e-5 either way (the GPU's division may round differently).
std::pair<int32_t, int32_t> inverseRange(const std::vector<float>& sums, uint32_t k)
{
    const double total = sums.back();
    const double target = (k + 0.5) / double(sums.size()) * total;
    const auto smallest = [&](double t) {
        for (size_t i = 0; i < sums.size(); ++i)
            if (sums[i] >= t)
                return int32_t(i);
        return int32_t(sums.size() - 1);
    };
    return {smallest(target * (1 - 1e-5)), smallest(target * (1 + 1e-5))};
}

// One 2 x 2 step of (min, max) pairs, texels outside the source skipped.
std::vector<float> minMaxStep(const std::vector<float>& pairs, uint32_t width, uint32_t height)
{
    const uint32_t w = (width + 1) / 2, h = (height + 1) / 2;
    std::vector<float> out(2 * size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            float low = INFINITY, high = -INFINITY;
            for (uint32_t sy = 2 * y; sy < std::min(2 * y + 2, height); ++sy)
                for (uint32_t sx = 2 * x; sx < std::min(2 * x + 2, width); ++sx) {
                    low = std::min(low, pairs[2 * (size_t(sy) * width + sx)]);
                    high = std::max(high, pairs[2 * (size_t(sy) * width + sx) + 1]);
                }
            out[2 * (size_t(y) * w + x)] = low;
            out[2 * (size_t(y) * w + x) + 1] = high;
        }
    return out;
}

// The distribution an alias table stands for: f(j) = (q_j + sum over i aliasing j of (1 - q_i)) / n.
std::vector<double> aliasDistribution(const AliasEntry* table, uint32_t n)
{
    std::vector<double> f(n);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_GE(table[i].probability, 0.0f) << i;
        EXPECT_LE(table[i].probability, 1.0f) << i;
        EXPECT_LT(table[i].alias, n) << i;
        f[i] += table[i].probability;
        if (table[i].alias < n)
            f[table[i].alias] += 1.0 - table[i].probability;
    }
    for (double& value : f)
        value /= n;
    return f;
}

void expectDistribution(const AliasEntry* table, const std::vector<double>& expected, const std::string& what)
{
    const std::vector<double> f = aliasDistribution(table, uint32_t(expected.size()));
    for (size_t j = 0; j < expected.size(); ++j)
        EXPECT_NEAR(f[j], expected[j], 2e-6) << what << " entry " << j;
}

// The engine as the program loads it, with a lavapipe device at renderer slot 0 and the kernels'
// harness over it.
class EffectKernelsLavapipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VornikTest::useVulkanDriver(VornikTest::lavapipeDriverFile);
        Zelk::KRX::Vulkan::setVulkanLoaderLibraryForTesting(nullptr);
        manager = Zelk::VumoUtils::loadStaticModules();
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &logger);
        logger->addSink(&sink.sink);
        run = std::make_unique<KrxTools::DeviceRun>(manager);
        if (run->ready())
            kernels = std::make_unique<EffectKernels>(manager, *run);
    }
    void TearDown() override
    {
        kernels.reset();
        run.reset();
        logger->removeSink(&sink.sink);
        Zelk::VumoUtils::unloadStaticModules(manager);
    }
    void expectNoErrors() const
    {
        for (const auto& message : sink.messages)
            EXPECT_GT(message.level, KRX_LOG_ERROR) << message.category << ": " << message.text;
    }
    uint32_t floatImage(const Image& image)
    {
        return kernels->image(image.width, image.height, KRX_FORMAT_R32_SFLOAT, 4, image.values.data());
    }
    // Reads every handle back after one submission.
    std::vector<std::vector<uint8_t>> readAll(const std::vector<uint32_t>& readbacks)
    {
        kernels->submit();
        std::vector<std::vector<uint8_t>> out;
        for (uint32_t handle : readbacks)
            out.push_back(kernels->bytes(handle));
        return out;
    }

    const IKRXComponentManager* manager = nullptr;
    IKRXLogger* logger = nullptr;
    KrxRecordingSink sink;
    std::unique_ptr<KrxTools::DeviceRun> run;
    std::unique_ptr<EffectKernels> kernels;
};

#define KRX_REQUIRE_KERNELS()                                                                                   \
    do {                                                                                                        \
        if (!kernels)                                                                                           \
            GTEST_SKIP() << "no Vulkan device from " << VornikTest::lavapipeDriverFile;                        \
    } while (0)

// Rows that stress the inversion: a plain row, a row of zeros (every sample answers 0), mass only
// at the end (every sample answers the last index), one spike between zeros.
TEST_F(EffectKernelsLavapipeTest, PrefixSumsAndTheirInversesMatchTheCpu)
{
    KRX_REQUIRE_KERNELS();
    const uint32_t w = 7, h = 5;
    Image values{w, h, {0.5f, 1.0f, 3.0f, 0.25f, 2.0f, 1.5f, 0.75f, //
                        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,     //
                        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f,     //
                        0.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f,     //
                        0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}};
    const uint32_t source = floatImage(values);
    const uint32_t prefix = kernels->image(w, h, KRX_FORMAT_R32_SFLOAT, 4);
    const uint32_t column = kernels->image(1, h, KRX_FORMAT_R32_SFLOAT, 4);
    const uint32_t rowIndices = kernels->image(w, h, KRX_FORMAT_R32_SINT, 4);
    const uint32_t columnIndices = kernels->image(1, h, KRX_FORMAT_R32_SINT, 4);
    ASSERT_TRUE(kernels->dispatch("cdfx", {{0, source, 0}, {1, prefix, 0}}, 1));
    ASSERT_TRUE(kernels->dispatch("cdfy", {{0, prefix, 0}, {1, column, 0}}, 1));
    ASSERT_TRUE(kernels->dispatch("icdfx", {{0, prefix, 0}, {1, rowIndices, 0}}, 1, 1));
    ASSERT_TRUE(kernels->dispatch("icdfy", {{0, column, 0}, {1, columnIndices, 0}}, 1));
    const auto results = readAll({kernels->readImage(prefix, w, h), kernels->readImage(column, 1, h),
                                  kernels->readImage(rowIndices, w, h), kernels->readImage(columnIndices, 1, h)});

    const std::vector<float> expectedPrefix = rowPrefixSums(values);
    const std::vector<float> gotPrefix = asArray<float>(results[0]);
    ASSERT_EQ(gotPrefix.size(), expectedPrefix.size());
    for (size_t i = 0; i < gotPrefix.size(); ++i)
        EXPECT_FLOAT_EQ(gotPrefix[i], expectedPrefix[i]) << "texel " << i;

    std::vector<float> totals(h);
    float running = 0.0f;
    for (uint32_t y = 0; y < h; ++y)
        totals[y] = running += expectedPrefix[size_t(y) * w + w - 1];
    const std::vector<float> gotColumn = asArray<float>(results[1]);
    ASSERT_EQ(gotColumn.size(), h);
    for (uint32_t y = 0; y < h; ++y)
        EXPECT_FLOAT_EQ(gotColumn[y], totals[y]) << "row " << y;

    const std::vector<int32_t> gotRows = asArray<int32_t>(results[2]);
    ASSERT_EQ(gotRows.size(), size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        const std::vector<float> row(expectedPrefix.begin() + y * w, expectedPrefix.begin() + (y + 1) * w);
        for (uint32_t k = 0; k < w; ++k) {
            const auto [low, high] = inverseRange(row, k);
            EXPECT_GE(gotRows[y * w + k], low) << "row " << y << " sample " << k;
            EXPECT_LE(gotRows[y * w + k], high) << "row " << y << " sample " << k;
        }
    }
    EXPECT_EQ(std::vector<int32_t>(gotRows.begin() + w, gotRows.begin() + 2 * w), std::vector<int32_t>(w, 0));
    EXPECT_EQ(std::vector<int32_t>(gotRows.begin() + 2 * w, gotRows.begin() + 3 * w), std::vector<int32_t>(w, 6));
    EXPECT_EQ(std::vector<int32_t>(gotRows.begin() + 3 * w, gotRows.begin() + 4 * w), std::vector<int32_t>(w, 2));

    const std::vector<int32_t> gotColumnIndices = asArray<int32_t>(results[3]);
    ASSERT_EQ(gotColumnIndices.size(), h);
    for (uint32_t k = 0; k < h; ++k) {
        const auto [low, high] = inverseRange(totals, k);
        EXPECT_GE(gotColumnIndices[k], low) << "sample " << k;
        EXPECT_LE(gotColumnIndices[k], high) << "sample " << k;
    }
    expectNoErrors();
}

// Reduction steps down to one texel from odd sizes. The values are all positive in one case and
// all negative in the other, so a texel outside the source taken as 0 would show in the minimum
// or in the maximum.
TEST_F(EffectKernelsLavapipeTest, MinMaxPackAndReductionStepsMatchTheCpu)
{
    KRX_REQUIRE_KERNELS();
    const uint32_t w = 5, h = 3;
    for (const float sign : {1.0f, -1.0f}) {
        SCOPED_TRACE(sign > 0 ? "positive" : "negative");
        Image values{w, h, {}};
        for (uint32_t i = 0; i < w * h; ++i)
            values.values.push_back(sign * (1.0f + float((i * 7) % 11)));
        const uint32_t source = floatImage(values);
        std::vector<std::pair<uint32_t, uint32_t>> sizes{{w, h}};
        while (sizes.back() != std::pair<uint32_t, uint32_t>{1, 1})
            sizes.emplace_back((sizes.back().first + 1) / 2, (sizes.back().second + 1) / 2);
        std::vector<uint32_t> levels;
        for (const auto& [lw, lh] : sizes)
            levels.push_back(kernels->image(lw, lh, KRX_FORMAT_R32G32_SFLOAT, 8));
        ASSERT_TRUE(kernels->dispatch("texture_min_max_pack", {{0, source, 0}, {1, levels[0], 0}}, 1, 1));
        for (size_t i = 1; i < levels.size(); ++i)
            ASSERT_TRUE(kernels->dispatch("texture_min_max", {{0, levels[i - 1], 0}, {1, levels[i], 0}}, 1, 1));
        std::vector<uint32_t> readbacks;
        for (size_t i = 0; i < levels.size(); ++i)
            readbacks.push_back(kernels->readImage(levels[i], sizes[i].first, sizes[i].second));
        const auto results = readAll(readbacks);

        std::vector<float> expected;
        for (float value : values.values)
            expected.insert(expected.end(), {value, value});
        for (size_t i = 0; i < levels.size(); ++i) {
            if (i > 0)
                expected = minMaxStep(expected, sizes[i - 1].first, sizes[i - 1].second);
            EXPECT_EQ(asArray<float>(results[i]), expected) << "level " << i;
        }
        EXPECT_EQ(expected[0], sign > 0 ? 1.0f : -11.0f);
    }
    expectNoErrors();
}

// The seven preparation kernels chained as an environment light prepares them, on an environment
// with one black row (its column table is the uniform one) and on a black environment (the sum is
// 0 and the probability mass uniform).
TEST_F(EffectKernelsLavapipeTest, EnvironmentPreparationKernelsMatchTheCpu)
{
    KRX_REQUIRE_KERNELS();
    const uint32_t w = 9, h = 6;
    for (const bool black : {false, true}) {
        SCOPED_TRACE(black ? "black environment" : "environment with a black row");
        std::vector<float> rgba(4 * w * h, 1.0f);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                float* texel = &rgba[4 * (y * w + x)];
                const bool dark = black || y == 2;
                texel[0] = dark ? 0.0f : 0.1f + 0.3f * float((x * 5 + y) % 7);
                texel[1] = dark ? 0.0f : 0.05f * float(x + 1);
                texel[2] = dark ? 0.0f : (x == 4 && y == 4 ? 40.0f : 0.2f);
            }
        const uint32_t environment = kernels->image(w, h, KRX_FORMAT_R32G32B32A32_SFLOAT, 16, rgba.data());
        const uint32_t luminance = kernels->image(w, h, KRX_FORMAT_R32_SFLOAT, 4);
        const uint32_t mass = kernels->image(w, h, KRX_FORMAT_R32_SFLOAT, 4);
        const uint32_t normalized = kernels->image(w, h, KRX_FORMAT_R32_SFLOAT, 4);
        const uint32_t maximum = kernels->buffer(4), sum = kernels->buffer(4);
        const uint32_t rowTable = kernels->buffer(8 * h), rowWork = kernels->buffer(8 * h);
        const uint32_t columnTables = kernels->buffer(8 * w * h), columnWork = kernels->buffer(8 * w * h);
        const uint32_t gx = (w + 7) / 8, gy = (h + 7) / 8;
        ASSERT_TRUE(kernels->dispatch("vumo_ibl_pixel_center_luminance", {{0, environment, 0}, {1, luminance, 0}}, gx, gy));
        ASSERT_TRUE(kernels->dispatch("vumo_ibl_pixel_max_luminance", {{0, luminance, 0}, {1, maximum, 4}}, gx, gy));
        ASSERT_TRUE(kernels->dispatch("vumo_unnormalized_probability_mass", {{0, luminance, 0}, {1, mass, 0}}, gx, gy));
        ASSERT_TRUE(kernels->dispatch("vumo_texture_reduction", {{0, mass, 0}, {1, sum, 4}}, 1));
        ASSERT_TRUE(kernels->dispatch("vumo_normalization", {{0, mass, 0}, {1, sum, 4}, {2, normalized, 0}}, gx, gy));
        ASSERT_TRUE(kernels->dispatch("vumo_build_y_prob_and_alias_table",
                                      {{0, normalized, 0}, {1, rowTable, 8 * h}, {2, rowWork, 8 * h}}, 1));
        ASSERT_TRUE(kernels->dispatch("vumo_build_x_prob_and_alias_tables",
                                      {{0, normalized, 0}, {1, columnTables, 8 * w * h}, {2, columnWork, 8 * w * h}},
                                      1));
        const auto results = readAll({kernels->readImage(luminance, w, h), kernels->readBuffer(maximum, 4),
                                      kernels->readImage(mass, w, h), kernels->readBuffer(sum, 4),
                                      kernels->readImage(normalized, w, h), kernels->readBuffer(rowTable, 8 * h),
                                      kernels->readBuffer(columnTables, 8 * w * h)});
        for (const auto& bytes : results)
            ASSERT_FALSE(bytes.empty());

        // Luminance, its maximum, the probability mass and its sum.
        std::vector<double> l(w * h), p(w * h);
        double maxL = 0.0, total = 0.0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const float* texel = &rgba[4 * (y * w + x)];
                const size_t i = y * w + x;
                l[i] = 0.2126 * texel[0] + 0.7152 * texel[1] + 0.0722 * texel[2];
                p[i] = l[i] * std::sin(M_PI * (y + 0.5) / h);
                maxL = std::max(maxL, l[i]);
                total += p[i];
            }
        const std::vector<float> gotL = asArray<float>(results[0]), gotP = asArray<float>(results[2]);
        const std::vector<float> gotNormalized = asArray<float>(results[4]);
        for (size_t i = 0; i < l.size(); ++i) {
            EXPECT_NEAR(gotL[i], l[i], 1e-6 * std::max(1.0, l[i])) << "luminance " << i;
            EXPECT_NEAR(gotP[i], p[i], 1e-6 * std::max(1.0, p[i])) << "mass " << i;
            const double normal = total > 0 ? p[i] / total : 1.0 / (w * h);
            EXPECT_NEAR(gotNormalized[i], normal, 1e-6) << "normalised mass " << i;
        }
        EXPECT_NEAR(asArray<float>(results[1])[0], maxL, 1e-6 * std::max(1.0, maxL));
        EXPECT_NEAR(asArray<float>(results[3])[0], total, 1e-5 * std::max(1.0, total));

        // The tables stand for the row masses and, per row, for the mass across the row.
        std::vector<double> rows(h, 0.0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                rows[y] += total > 0 ? p[y * w + x] / total : 1.0 / (w * h);
        expectDistribution(asArray<AliasEntry>(results[5]).data(), rows, "row table");
        const std::vector<AliasEntry> columns = asArray<AliasEntry>(results[6]);
        ASSERT_EQ(columns.size(), size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y) {
            std::vector<double> across(w);
            for (uint32_t x = 0; x < w; ++x)
                across[x] = rows[y] > 0 ? (total > 0 ? p[y * w + x] / total : 1.0 / (w * h)) / rows[y] : 1.0 / w;
            expectDistribution(columns.data() + y * w, across, "row " + std::to_string(y));
            if (!black && y == 2)
                for (uint32_t x = 0; x < w; ++x) {
                    EXPECT_EQ(columns[y * w + x].probability, 1.0f) << x;
                    EXPECT_EQ(columns[y * w + x].alias, x) << x;
                }
        }
    }
    expectNoErrors();
}

} // namespace
