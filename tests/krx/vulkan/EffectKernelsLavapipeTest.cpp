// The kernels of the built-in effects on Mesa's software device, each got from the effect database
// and dispatched or drawn through an immediate state context as a caller of the engine does, and
// compared with a CPU reference written here: prefix sums and their inverses, min/max reduction
// steps, voxel mip levels, the seven preparation kernels of an environment light (alias tables judged by the
// distribution they stand for), and its cube faces, mip steps, irradiance and sun.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "krx/formats/SmallFloats.h"
#include "krx/services/Logger.h"
#include "krx/formats/PixelFormat.h"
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

// The direction through (x, y) in [-1, 1]^2 of cube face `face` (+X, -X, +Y, -Y, +Z, -Z), y growing
// downwards in the face's image, normalised.
std::array<double, 3> cubeFaceDirection(int face, double x, double y)
{
    std::array<double, 3> d;
    switch (face) {
    case 0: d = {1.0, -y, -x}; break;
    case 1: d = {-1.0, -y, x}; break;
    case 2: d = {x, 1.0, y}; break;
    case 3: d = {x, -1.0, -y}; break;
    case 4: d = {x, -y, 1.0}; break;
    default: d = {-x, -y, -1.0}; break;
    }
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return {d[0] / length, d[1] / length, d[2] / length};
}

// The centre of pixel (x, y) of an n x n face in [-1, 1]^2.
std::array<double, 3> facePixelDirection(int face, uint32_t x, uint32_t y, uint32_t n)
{
    return cubeFaceDirection(face, (x + 0.5) / n * 2 - 1, (y + 0.5) / n * 2 - 1);
}

template <size_t N>
std::vector<uint8_t> constantBytes(const std::array<uint32_t, N>& words)
{
    std::vector<uint8_t> bytes(4 * N);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

uint32_t floatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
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

// Voxel mip levels of an odd-sized grid (5 x 3 x 4 -> 3 x 2 x 2 -> 2 x 1 x 1): each cell the
// average of the eight it covers, cells outside the source counting as empty, on half floats.
TEST_F(EffectKernelsLavapipeTest, VoxelMipLevelsAverageTheirEightCellsAsTheCpu)
{
    KRX_REQUIRE_KERNELS();
    struct Size {
        uint32_t w, h, d;
        size_t cells() const { return size_t(w) * h * d; }
    };
    const Size sizes[] = {{5, 3, 4}, {3, 2, 2}, {2, 1, 1}};
    // Halves in [0.5, 2): exact in float, so only the GPU's rounding of the averages remains.
    std::vector<uint16_t> source(4 * sizes[0].cells());
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint16_t(0x3800 + (i * 389) % 0x800);
    uint32_t levels[3];
    levels[0] = kernels->volume(sizes[0].w, sizes[0].h, sizes[0].d, KRX_FORMAT_R16G16B16A16_SFLOAT, 8, source.data());
    for (int i = 1; i < 3; ++i) {
        levels[i] = kernels->volume(sizes[i].w, sizes[i].h, sizes[i].d, KRX_FORMAT_R16G16B16A16_SFLOAT, 8);
        ASSERT_TRUE(kernels->dispatch("voxel_mip_generate", {{0, levels[i - 1], 0}, {1, levels[i], 0}}, 1, 1, 1));
    }
    std::vector<uint32_t> readbacks;
    for (int i = 0; i < 3; ++i)
        readbacks.push_back(kernels->readImage(levels[i], sizes[i].w, sizes[i].h, sizes[i].d));
    const auto results = readAll(readbacks);

    EXPECT_EQ(asArray<uint16_t>(results[0]), source);
    for (int level = 1; level < 3; ++level) {
        const Size from = sizes[level - 1], to = sizes[level];
        // The level above as the GPU left it, so rounding does not add up across levels.
        const std::vector<uint16_t> above = asArray<uint16_t>(results[level - 1]);
        ASSERT_EQ(above.size(), 4 * from.cells());
        std::vector<float> next(4 * to.cells(), 0.0f);
        for (uint32_t z = 0; z < to.d; ++z)
            for (uint32_t y = 0; y < to.h; ++y)
                for (uint32_t x = 0; x < to.w; ++x)
                    for (uint32_t i = 0; i < 8; ++i) {
                        const uint32_t sx = 2 * x + (i & 1), sy = 2 * y + ((i >> 1) & 1), sz = 2 * z + (i >> 2);
                        if (sx >= from.w || sy >= from.h || sz >= from.d)
                            continue;
                        for (int c = 0; c < 4; ++c)
                            next[4 * ((size_t(z) * to.h + y) * to.w + x) + c] +=
                                krxHalfToFloat(above[4 * ((size_t(sz) * from.h + sy) * from.w + sx) + c]) / 8.0f;
                    }
        const std::vector<uint16_t> got = asArray<uint16_t>(results[level]);
        ASSERT_EQ(got.size(), next.size()) << "level " << level;
        for (size_t i = 0; i < next.size(); ++i)
            EXPECT_NEAR(krxHalfToFloat(got[i]), next[i], next[i] * 1e-3f + 1e-6f) << "level " << level << " value " << i;
    }
    // The last cell of level 1 covers one source cell in x (x = 4) of two in y and z.
    EXPECT_LT(krxHalfToFloat(asArray<uint16_t>(results[1])[4 * (3 * 2 * 2 - 1)]), 1.0f);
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

// Cube faces from an equirectangular environment whose red channel is the polar angle over π and
// whose green and blue channels are the cosine and sine of the azimuth: each face pixel must
// look the way the face's direction does (within a texel, whatever the filter). The sun's face
// holds its colour within the angular radius and 0 elsewhere.
TEST_F(EffectKernelsLavapipeTest, CubeFacesOfTheEnvironmentAndTheSunMatchTheCpu)
{
    KRX_REQUIRE_KERNELS();
    const uint32_t w = 64, h = 32, n = 8;
    std::vector<float> environment(4 * w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w;
            float* texel = &environment[4 * (y * w + x)];
            texel[0] = float((y + 0.5) / h);
            texel[1] = float(0.5 + 0.5 * std::cos(2 * M_PI * u));
            texel[2] = float(0.5 + 0.5 * std::sin(2 * M_PI * u));
            texel[3] = 1.0f;
        }
    const uint32_t source = kernels->texture(w, h, environment.data());
    const std::array<float, 4> sunDirection{0.3f, 0.8f, -0.5f, 0.4f}, sunColour{5.0f, 4.0f, 3.0f, 1.0f};
    std::vector<uint32_t> readbacks;
    for (uint32_t face = 0; face < 6; ++face) {
        const uint32_t resampled = kernels->target(n, n), sun = kernels->target(n, n);
        ASSERT_TRUE(kernels->draw("env_light_resample", resampled, {{0, source, 0}}, {constantBytes<1>({face})}));
        std::array<uint32_t, 9> sunConstants{};
        for (int i = 0; i < 4; ++i) {
            sunConstants[i] = floatBits(sunDirection[i]);
            sunConstants[4 + i] = floatBits(sunColour[i]);
        }
        sunConstants[8] = face;
        ASSERT_TRUE(kernels->draw("sun_light_cube_gen", sun, {}, {constantBytes(sunConstants)}));
        readbacks.push_back(kernels->readImage(resampled, n, n));
        readbacks.push_back(kernels->readImage(sun, n, n));
    }
    const auto results = readAll(readbacks);

    const double length = std::sqrt(0.3 * 0.3 + 0.8 * 0.8 + 0.5 * 0.5);
    uint32_t sunTexels = 0;
    for (int face = 0; face < 6; ++face) {
        const std::vector<float> resampled = asArray<float>(results[2 * face]);
        const std::vector<float> sun = asArray<float>(results[2 * face + 1]);
        ASSERT_EQ(resampled.size(), 4u * n * n);
        ASSERT_EQ(sun.size(), 4u * n * n);
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                const auto d = facePixelDirection(face, x, y, n);
                const double polar = std::clamp(std::acos(d[1]) / M_PI, 0.5 / h, 1 - 0.5 / h);
                const double azimuth = 2 * M_PI * (std::atan2(d[0], -d[2]) / (2 * M_PI) + 0.5);
                const float* got = &resampled[4 * (y * n + x)];
                EXPECT_NEAR(got[0], polar, 0.5 / h + 1e-3) << "face " << face << " pixel " << x << "," << y;
                EXPECT_NEAR(got[1], 0.5 + 0.5 * std::cos(azimuth), 0.03) << "face " << face << " pixel " << x << "," << y;
                EXPECT_NEAR(got[2], 0.5 + 0.5 * std::sin(azimuth), 0.03) << "face " << face << " pixel " << x << "," << y;
                EXPECT_EQ(got[3], 1.0f);

                const double angle = std::acos(std::clamp((d[0] * 0.3 + d[1] * 0.8 - d[2] * 0.5) / length, -1.0, 1.0));
                if (std::abs(angle - sunDirection[3]) < 1e-3)
                    continue; // on the rim: either answer is right
                const bool inside = angle < sunDirection[3];
                sunTexels += inside;
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(sun[4 * (y * n + x) + c], inside ? sunColour[c] : 0.0f)
                        << "face " << face << " pixel " << x << "," << y;
            }
    }
    EXPECT_GT(sunTexels, 0u);
    expectNoErrors();
}

// A mip step averages 2 x 2 texels; irradiance batches drawn into one target add up through the
// effect's blending to the CPU's cosine-weighted sums over the whole 4096-point spiral; the
// resolve divides by the summed weight (0 where the weight is 0).
TEST_F(EffectKernelsLavapipeTest, MipStepsIrradianceBatchesAndTheResolveMatchTheCpu)
{
    KRX_REQUIRE_KERNELS();
    std::vector<float> level(4 * 4 * 4);
    for (size_t i = 0; i < level.size(); ++i)
        level[i] = float((i * 37) % 17) * 0.25f;
    const uint32_t source = kernels->texture(4, 4, level.data());
    const uint32_t next = kernels->target(2, 2);
    ASSERT_TRUE(kernels->draw("env_light_mip_gen", next, {{0, source, 0}}, {{}}));

    const std::array<float, 3> radiance{0.5f, 1.0f, 2.0f};
    std::vector<float> uniform(4 * 8 * 4);
    for (size_t i = 0; i < uniform.size(); ++i)
        uniform[i] = i % 4 == 3 ? 1.0f : radiance[i % 4];
    const uint32_t environment = kernels->texture(8, 4, uniform.data());
    const uint32_t face = 4, n = 4;
    const uint32_t summed = kernels->target(n, n), resolved = kernels->target(n, n);
    ASSERT_TRUE(kernels->draw("env_light_convolve", summed, {{0, environment, 0}},
                              {constantBytes<3>({face, 0, 3000}), constantBytes<3>({face, 3000, 1096})}));
    ASSERT_TRUE(kernels->draw("env_light_resolve", resolved, {{0, summed, 0}}, {{}}));
    const std::vector<float> weighted{1, 2, 3, 2, 5, 5, 5, 0};
    const uint32_t partial = kernels->texture(2, 1, weighted.data()), divided = kernels->target(2, 1);
    ASSERT_TRUE(kernels->draw("env_light_resolve", divided, {{0, partial, 0}}, {{}}));
    const auto results = readAll({kernels->readImage(next, 2, 2), kernels->readImage(summed, n, n),
                                  kernels->readImage(resolved, n, n), kernels->readImage(divided, 2, 1)});

    std::vector<float> average(4 * 2 * 2);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            for (uint32_t c = 0; c < 4; ++c) {
                float sum = 0.0f;
                for (uint32_t t = 0; t < 4; ++t)
                    sum += level[4 * ((2 * y + t / 2) * 4 + 2 * x + t % 2) + c];
                average[4 * (y * 2 + x) + c] = 0.25f * sum;
            }
    const std::vector<float> gotAverage = asArray<float>(results[0]);
    ASSERT_EQ(gotAverage.size(), average.size());
    for (size_t i = 0; i < average.size(); ++i)
        EXPECT_FLOAT_EQ(gotAverage[i], average[i]) << i;

    const std::vector<float> gotSummed = asArray<float>(results[1]), gotResolved = asArray<float>(results[2]);
    ASSERT_EQ(gotSummed.size(), 4u * n * n);
    ASSERT_EQ(gotResolved.size(), 4u * n * n);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const auto normal = facePixelDirection(face, x, y, n);
            double weight = 0.0;
            for (uint32_t i = 0; i < 4096; ++i) {
                const double z = 1.0 - 2.0 * (i + 0.5) / 4096.0, r = std::sqrt(std::max(0.0, 1.0 - z * z));
                const double phi = 2.39996322972865332 * i;
                weight += std::max(normal[0] * r * std::cos(phi) + normal[1] * z + normal[2] * r * std::sin(phi), 0.0);
            }
            const float* got = &gotSummed[4 * (y * n + x)];
            EXPECT_NEAR(got[3], weight, 1e-3 * weight) << x << "," << y;
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(got[c], radiance[c] * weight, 1e-3 * radiance[c] * weight) << x << "," << y;
                EXPECT_NEAR(gotResolved[4 * (y * n + x) + c], radiance[c], 1e-5) << x << "," << y;
            }
            EXPECT_EQ(gotResolved[4 * (y * n + x) + 3], 1.0f);
        }
    EXPECT_EQ(asArray<float>(results[3]), (std::vector<float>{0.5f, 1.0f, 1.5f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}));
    expectNoErrors();
}

} // namespace
