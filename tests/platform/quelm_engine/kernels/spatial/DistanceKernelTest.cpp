#include "platform/quelm_engine/src/kernels/spatial/Distance.h"
#include "tests/platform/quelm_engine/kernels/KernelTestImages.h"
#include "tests/platform/quelm_engine/reference/DistanceReference.h"

#include <gtest/gtest.h>

#include <random>

namespace QuelmEngineTest {
namespace {

using namespace Vornik::QuelmCpu;
using QuelmReference::fromEngine;

enum class MaskKind { Dense, Sparse, Single, Empty };

NodeImage makeMask(uint32_t w, uint32_t h, StorageFormat format, MaskKind kind, uint32_t seed)
{
    if (kind == MaskKind::Dense)
        return randomImage(w, h, format, seed);
    NodeImage mask = filledImage(w, h, format, 0.0f);
    std::mt19937 random(seed);
    const uint32_t count = kind == MaskKind::Sparse ? 1 + (w * h) / 12 : (kind == MaskKind::Single ? 1 : 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t x = random() % w;
        const uint32_t y = random() % h;
        mask.setTexel(x, y, {1.0f, 1.0f, 1.0f, 1.0f});
    }
    return mask;
}

DistanceSettings engineSettings(const QuelmReference::DistanceCase& c)
{
    return {static_cast<DistanceMetric>(c.metric), c.maxDistance, c.px, c.py, c.wrapX, c.wrapY, c.combine};
}

// Brute force against the kernel over metrics, tiling modes, pixel-size pairs, sizes, mask
// densities (dense masks and sparse ones on even grids make many exact ties), every storage
// format of the mask and the output, with and without a source, combining or not. The kernel
// works down the rows in strips of 16: the tall sizes have sources only in some strips (a
// single one, or sparse) and a last strip cut short.
TEST(DistanceKernel, MatchesBruteForce)
{
    const std::pair<double, double> pixelPairs[] = {{1.0, 1.0}, {2.0, 0.5}, {0.75, 1.25}};
    const MaskKind masks[] = {MaskKind::Dense, MaskKind::Sparse, MaskKind::Single, MaskKind::Empty};
    const std::vector<TestSize> sizes = {{1, 1}, {7, 5}, {16, 16}, {33, 8}, {1, 19}, {12, 12}, {5, 75}, {3, 64}};
    const double reachInPixels[] = {2.5, 40.0, 0.0};
    const auto& formats = allStorageFormats();
    uint32_t index = 0;
    for (int metric = 0; metric < 3; ++metric)
        for (uint32_t tiling = 0; tiling < 4; ++tiling)
            for (const auto& [cx, cy] : pixelPairs)
                for (const TestSize& size : sizes)
                    for (MaskKind maskKind : masks) {
                        ++index;
                        QuelmReference::DistanceCase c;
                        c.metric = metric;
                        c.px = size.width / 256.0 * cx;
                        c.py = size.height / 256.0 * cy;
                        c.maxDistance = reachInPixels[index % 3] / c.px;
                        c.wrapX = (tiling & 1u) != 0;
                        c.wrapY = (tiling & 2u) != 0;
                        c.combine = (index / 3) % 2 == 0;
                        const StorageFormat outputFormat = formats[index % 4];
                        const StorageFormat maskFormat = formats[(index / 4) % 4];
                        const int sourceUse = (index / 2) % 3; // none, a colour source, a gray source
                        const NodeImage mask = makeMask(size.width, size.height, maskFormat, maskKind, index);
                        const NodeImage source = randomImage(size.width, size.height,
                                                             sourceUse == 1 ? StorageFormat::RGBAF32 : StorageFormat::Gray16,
                                                             index + 1000);
                        const NodeImage* sourceImage = sourceUse == 0 ? nullptr : &source;
                        NodeImage output = *NodeImage::create(size.width, size.height, outputFormat);
                        renderDistance(mask, sourceImage, output, engineSettings(c));
                        const QuelmReference::RefImage sourceRef = fromEngine(source);
                        const QuelmReference::RefImage expected = QuelmReference::distance(
                            fromEngine(mask), sourceImage ? &sourceRef : nullptr, output.channels(), c);
                        ASSERT_TRUE(matchesReference(output, expected, Tolerance::spatial()))
                            << "metric " << metric << " tiling " << tiling << " pixel size " << cx << "," << cy
                            << " size " << size.width << "x" << size.height << " mask " << int(maskKind)
                            << " source " << sourceUse << " combine " << c.combine << " reach " << c.maxDistance
                            << " output " << storageFormatName(outputFormat) << " mask format "
                            << storageFormatName(maskFormat);
                    }
}

// Ties between equally near sources go to the lowest row, then the lowest column, in every
// metric: the source colours tell which one was taken.
TEST(DistanceKernel, TiesTakeTheLowestRowThenColumn)
{
    struct Case {
        int metric;
        std::vector<std::pair<uint32_t, uint32_t>> sites; // (x, y), pixel (4, 4) is equally near to all
        std::pair<uint32_t, uint32_t> winner;
    };
    const std::vector<Case> cases = {
        {0, {{4, 7}, {1, 4}, {7, 4}, {4, 1}}, {4, 1}},
        {0, {{7, 4}, {1, 4}}, {1, 4}},
        {0, {{7, 8}, {1, 0}, {4, 9}}, {1, 0}},     // (3, 4) against (3, -4) against (0, 5)
        {1, {{6, 7}, {8, 3}, {0, 5}}, {8, 3}},     // Manhattan 5 each way
        {1, {{5, 1}, {1, 3}}, {5, 1}},
        {2, {{7, 7}, {2, 1}, {1, 6}}, {2, 1}},     // Chebyshev 3: plateau ties
        {2, {{7, 4}, {7, 2}, {6, 1}}, {6, 1}},
        {2, {{1, 2}, {7, 2}}, {1, 2}},
    };
    for (const Case& c : cases) {
        NodeImage mask = filledImage(9, 10, StorageFormat::GrayF32, 0.0f);
        NodeImage source = *NodeImage::create(9, 10, StorageFormat::RGBAF32);
        for (const auto& [x, y] : c.sites) {
            mask.setTexel(x, y, {1, 1, 1, 1});
            source.setTexel(x, y, {x / 16.0f, y / 16.0f, 0.5f, 1.0f});
        }
        NodeImage output = *NodeImage::create(9, 10, StorageFormat::RGBAF32);
        DistanceSettings settings;
        settings.metric = static_cast<DistanceMetric>(c.metric);
        settings.combine = false;
        settings.maxDistance = 100.0;
        renderDistance(mask, &source, output, settings);
        const Texel t = output.texel(4, 4);
        EXPECT_EQ(t[0], c.winner.first / 16.0f) << "metric " << c.metric;
        EXPECT_EQ(t[1], c.winner.second / 16.0f) << "metric " << c.metric;
    }
}

// A row leaves out the sources that cannot be any pixel's nearest, bounded by the nearest
// source row of each block of 16 columns or of the blocks beside it. A source just inside the
// bound stays: pixel (W - 1, 40) is W - 2 from the source above it and W - 1 from the one that
// bounds the row, in a single block (W = 16) and in the block beside it (W = 32).
TEST(DistanceKernel, SourcesJustInsideTheRowBoundStay)
{
    for (int metric = 0; metric < 3; ++metric)
        for (const uint32_t w : {16u, 32u}) {
            const uint32_t y = 40;
            NodeImage mask = filledImage(w, 44, StorageFormat::GrayF32, 0.0f);
            mask.setTexel(0, y, {1, 1, 1, 1});
            mask.setTexel(w - 1, y - (w - 2), {1, 1, 1, 1});
            NodeImage output = *NodeImage::create(w, 44, StorageFormat::GrayF32);
            DistanceSettings settings;
            settings.metric = static_cast<DistanceMetric>(metric);
            settings.maxDistance = 100.0;
            renderDistance(mask, nullptr, output, settings);
            EXPECT_EQ(output.channel(w - 1, y, 0), static_cast<float>(1.0 - (w - 2) / 100.0))
                << "metric " << metric << " width " << w;
        }
}

// D(a -> b) = D(b -> a) in every metric, with wrapping and non-square pixels.
TEST(DistanceKernel, DistanceIsSymmetric)
{
    const uint32_t w = 13;
    const uint32_t h = 9;
    std::mt19937 random(7);
    for (int metric = 0; metric < 3; ++metric)
        for (uint32_t tiling = 0; tiling < 4; ++tiling)
            for (int trial = 0; trial < 6; ++trial) {
                const uint32_t ax = random() % w, ay = random() % h, bx = random() % w, by = random() % h;
                DistanceSettings settings;
                settings.metric = static_cast<DistanceMetric>(metric);
                settings.px = 0.7;
                settings.py = 1.9;
                settings.maxDistance = 30.0;
                settings.wrapX = (tiling & 1u) != 0;
                settings.wrapY = (tiling & 2u) != 0;
                const auto valueAt = [&](uint32_t sx, uint32_t sy, uint32_t x, uint32_t y) {
                    NodeImage mask = filledImage(w, h, StorageFormat::Gray16, 0.0f);
                    mask.setTexel(sx, sy, {1, 1, 1, 1});
                    NodeImage output = *NodeImage::create(w, h, StorageFormat::GrayF32);
                    renderDistance(mask, nullptr, output, settings);
                    return output.channel(x, y, 0);
                };
                EXPECT_EQ(valueAt(ax, ay, bx, by), valueAt(bx, by, ax, ay))
                    << "metric " << metric << " tiling " << tiling << " (" << ax << "," << ay << ") (" << bx << ","
                    << by << ")";
            }
}

} // namespace
} // namespace QuelmEngineTest
