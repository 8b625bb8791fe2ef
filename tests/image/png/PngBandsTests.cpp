#include "image/png/PngBands.h"

#include "image/png/DeflateJoin.h"
#include "image/png/LibdeflateLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

using namespace Zelk::Image::Codec;

// The bands come from the image's size: a small image is one band tried whole, a mid-size one
// has slots for six bands, a large one a band a region of about 16 MiB; every count of cuts
// shares each region's rows out among its first slots, each row in exactly one band.
TEST(PngBandsTest, LayoutComesFromTheSizeAndBandsCoverTheirRegions)
{
    struct Case
    {
        uint32_t height;
        std::size_t lineBytes;
        std::size_t regions;
        uint32_t slotCount;
        bool small;
    };
    const Case cases[] = {
        {1, 4, 1, 1, true},
        {100, 1001, 1, 1, true},     // 100 KB
        {512, 1537, 1, 3, false},    // 512 x 512 RGB: bands of at least 256 KiB
        {2048, 6145, 2, 3, false},   // 2048 x 2048 RGB: two regions of three slots
        {2048, 8193, 2, 3, false},   // 2048 x 2048 RGBA
        {8192, 24577, 12, 1, false}, // 8192 x 8192 RGB: the regions alone
    };
    for (const Case& c : cases) {
        const PngBandLayout layout = pngBandLayout(c.height, c.lineBytes);
        EXPECT_EQ(layout.regions.size(), c.regions) << c.height;
        EXPECT_EQ(layout.slotsPerRegion, c.slotCount) << c.height;
        EXPECT_EQ(layout.small, c.small) << c.height;
        EXPECT_EQ(layout.level, c.small ? 7 : 6) << c.height;
        uint32_t next = 0;
        for (const PngBand& region : layout.regions) {
            EXPECT_EQ(region.first, next);
            next = region.last;
            for (uint32_t cuts = 1; cuts <= layout.slotsPerRegion; ++cuts) {
                uint32_t row = region.first;
                for (uint32_t slot = 0; slot < layout.slotsPerRegion; ++slot) {
                    const PngBand band = pngBandOf(region, cuts, slot);
                    EXPECT_TRUE(slot < cuts || band.empty()) << c.height << " cuts " << cuts << " slot " << slot;
                    if (band.empty())
                        continue;
                    EXPECT_EQ(band.first, row);
                    row = band.last;
                }
                EXPECT_EQ(row, region.last) << c.height << " cuts " << cuts;
            }
        }
        EXPECT_EQ(next, c.height);
    }
}

// A region's filters are tried on runs of a filter trial's rows: a small image on its one region
// whole, a large image of one region on a run at its start and one at its end, each region of an
// image of several on one run at its start.
TEST(PngBandsTest, TrialRunsLieAtARegionsStartAndTheOneRegionsEnd)
{
    struct Case
    {
        const char* name;
        uint32_t height;
        std::size_t lineBytes;
        unsigned runs;
    };
    const Case cases[] = {
        {"small", 100, 1001, 1},
        {"512 x 512 RGBA, one region", 512, 2049, 2},
        {"2048 x 2048 RGBA, two regions", 2048, 8193, 1},
        {"8192 x 8192 RGB, twelve regions", 8192, 24577, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PngBandLayout layout = pngBandLayout(c.height, c.lineBytes);
        ASSERT_EQ(pngTrialRuns(layout), c.runs);
        const uint32_t runRows = layout.small ? c.height : pngTrialRunRows(c.lineBytes);
        for (const PngBand& region : layout.regions) {
            const PngBand first = pngTrialRun(layout, region, c.lineBytes, 0);
            EXPECT_EQ(first.first, region.first);
            EXPECT_EQ(first.last, region.first + runRows);
            if (c.runs > 1) {
                EXPECT_EQ(pngTrialRun(layout, region, c.lineBytes, c.runs - 1).last, region.last);
            }
        }
    }
}

// A region is cut into its slots where a band's start costs little: noise, whose bytes deflate
// to themselves whatever comes before them, and rows that deflate to a hundredth once a window of
// them is seen (the benchmark's renders) where the window before a band costs only a block's
// header; kept whole where a band's start costs its window's worth (a stream that could not take
// the rows before it).
TEST(PngBandsTest, RegionIsCutWhereABandsStartCostsLittle)
{
    const std::size_t lineBytes = 6145;
    const PngBandLayout layout = pngBandLayout(2048, lineBytes);
    ASSERT_EQ(layout.regions.size(), 2u);
    ASSERT_EQ(layout.slotsPerRegion, 3u);
    const std::vector<uint8_t> run(std::size_t(pngTrialRunRows(lineBytes)) * lineBytes);
    const auto noise = [](const uint8_t*, std::size_t seen, std::size_t size) { return size - seen; };
    const auto repeating = [](const uint8_t*, std::size_t seen, std::size_t size) {
        return (seen == 0 ? 15000 : 200) + (size - seen) / 100;
    };
    const auto unseen = [](const uint8_t*, std::size_t seen, std::size_t size) { return 15000 + (size - seen) / 100; };
    EXPECT_EQ(pngRegionCuts(layout, layout.regions[0], lineBytes, run.data(), noise), 3u);
    EXPECT_EQ(pngRegionCuts(layout, layout.regions[0], lineBytes, run.data(), repeating), 3u);
    EXPECT_EQ(pngRegionCuts(layout, layout.regions[0], lineBytes, run.data(), unseen), 1u);
    const PngBandLayout large = pngBandLayout(8192, 24577);
    EXPECT_EQ(pngRegionCuts(large, large.regions[0], 24577, run.data(), noise), 1u);
}

// Every band but the image's first sees the 32 KiB of rows before it: whole rows, as many as
// that takes and the image has.
TEST(PngBandsTest, BandsSeeTheRowsBeforeThem)
{
    EXPECT_EQ(pngPrimingRows({0, 100}, 6145), 0u);
    EXPECT_EQ(pngPrimingBytes({0, 100}, 6145), 0u);
    EXPECT_EQ(pngPrimingRows({100, 200}, 6145), 6u);
    EXPECT_EQ(pngPrimingBytes({100, 200}, 6145), 32768u);
    EXPECT_EQ(pngPrimingRows({2, 200}, 6145), 2u);
    EXPECT_EQ(pngPrimingBytes({2, 200}, 6145), 12290u);
    EXPECT_EQ(pngPrimingRows({1000, 1200}, 8), 1000u);
    EXPECT_EQ(pngPrimingBytes({1000, 1200}, 8), 8000u);
}

// A large region is deflated at the cheapest level that costs few bytes: level 1 where it makes
// at most a tenth more than level 6, level 9 where rows match rows far back (level 1 misses them)
// and level 9 finds more than a tenth less on rows level 6 deflates to at most a 48th, else
// level 3 where it makes at most a tenth more, level 6 elsewhere; a small image at its
// layout's level. The level is tried on a 64th of the region from its start, at least a filter
// trial's run. The sizes stand for what each level makes of rows: a start that costs alike,
// then bytes per thousand of the rows.
TEST(PngBandsTest, RegionLevelIsTheCheapestThatCostsFewBytes)
{
    const std::size_t lineBytes = 6145;
    const PngBandLayout layout = pngBandLayout(2048, lineBytes);
    const PngBand& region = layout.regions[0];
    const PngBand run = pngLevelTrialRun(layout, region, lineBytes);
    EXPECT_EQ(run.first, region.first);
    EXPECT_EQ(run.last - run.first, (region.last - region.first) / 64);
    const PngBandLayout large = pngBandLayout(8192, 24577);
    EXPECT_EQ(pngLevelTrialRun(large, large.regions[1], 24577).first, large.regions[1].first);
    const PngBandLayout few = pngBandLayout(600, 1537); // a 64th of it is under a filter trial's run
    EXPECT_EQ(pngLevelTrialRun(few, few.regions[0], 1537).last, pngTrialRunRows(1537));

    std::vector<uint8_t> rows(std::size_t(run.last - run.first) * lineBytes);
    std::vector<PngBand> asked;
    const auto trialRows = [&](const PngBand& band) {
        asked.push_back(band);
        return rows.data();
    };
    const auto sizes = [](std::size_t fast, std::size_t middle, std::size_t usual, std::size_t tight) {
        return [=](int level, const uint8_t*, std::size_t seen, std::size_t size) {
            const std::size_t perThousand = level == 1 ? fast : level == 3 ? middle : level == 9 ? tight : usual;
            return std::size_t(seen == 0 ? 10000 : 0) + (size - seen) * perThousand / 1000;
        };
    };
    const struct {
        const char* name;
        std::size_t fast, middle, usual, tight;
        int level;
    } cases[] = {
        {"a wide blur", 30, 20, 8, 5, 9},
        {"level 9 saves too little for its time", 40, 20, 12, 11, 6},
        {"level 9 saves more than a tenth (a blur of inputs reduced as read)", 40, 20, 12, 10, 9},
        {"level 9 would save a fifth of dense rows (noise through a gradient map)", 300, 160, 80, 60, 6},
        {"level 1 costs little (a curve)", 63, 61, 60, 59, 1},
        {"level 1 costs a tenth more", 66, 61, 60, 59, 1},
        {"level 1 costs more than a tenth more, level 3 little (noise)", 70, 62, 60, 59, 3},
        {"level 3 costs a tenth more", 70, 66, 60, 59, 3},
        {"level 3 costs more than a tenth more", 70, 67, 60, 59, 6},
        {"level 1 misses far matches, level 3 and 9 no better", 300, 160, 80, 79, 6},
        {"level 9 saves a fifth, level 3 costs little", 40, 13, 12, 9, 9},
    };
    // Deflates run side by side in any order choose alike (here the last first).
    const PngSideBySide lastFirst = [](unsigned count, const std::function<void(unsigned)>& body) {
        for (unsigned k = count; k-- > 0;)
            body(k);
    };
    for (const auto& c : cases) {
        asked.clear();
        const PngRegionDeflate chosen =
            pngRegionDeflate(layout, region, lineBytes, trialRows, sizes(c.fast, c.middle, c.usual, c.tight));
        EXPECT_EQ(chosen.level, c.level) << c.name;
        EXPECT_EQ(asked.size(), 1u) << c.name;
        EXPECT_TRUE(!asked.empty() && asked[0].first == run.first && asked[0].last == run.last) << c.name;
        const PngRegionDeflate sideBySide = pngRegionDeflate(layout, region, lineBytes, trialRows,
                                                             sizes(c.fast, c.middle, c.usual, c.tight), lastFirst);
        EXPECT_EQ(sideBySide.level, chosen.level) << c.name;
        EXPECT_EQ(sideBySide.cuts, chosen.cuts) << c.name;
    }
    // A region under 4 MiB never tries level 9: its trial would cost what level 6 costs there.
    const PngBandLayout oneMiB = pngBandLayout(512, 2049);
    ASSERT_FALSE(oneMiB.small);
    // There the level trial run is the cut rule's run: each of their deflates is made once, and
    // the cuts are those the cut rule finds.
    std::vector<std::array<std::size_t, 3>> asks;
    const auto wideBlur = sizes(30, 20, 8, 5);
    const PngRegionDeflate oneMiBChosen =
        pngRegionDeflate(oneMiB, oneMiB.regions[0], 2049, trialRows,
                         [&](int level, const uint8_t* bytes, std::size_t seen, std::size_t size) {
                             asks.push_back({std::size_t(level), seen, size});
                             return wideBlur(level, bytes, seen, size);
                         });
    EXPECT_EQ(oneMiBChosen.level, 6);
    // Nor level 3, which misses the far matches level 1 misses.
    EXPECT_EQ(std::count_if(asks.begin(), asks.end(), [](const auto& ask) { return ask[0] == 9 || ask[0] == 3; }), 0);
    std::sort(asks.begin(), asks.end());
    EXPECT_EQ(std::adjacent_find(asks.begin(), asks.end()), asks.end());
    const std::vector<uint8_t> oneRun(std::size_t(pngTrialRunRows(2049)) * 2049);
    EXPECT_EQ(oneMiBChosen.cuts, pngRegionCuts(oneMiB, oneMiB.regions[0], 2049, oneRun.data(),
                                               [&](const uint8_t* bytes, std::size_t seen, std::size_t size) {
                                                   return wideBlur(1, bytes, seen, size);
                                               }));
    const PngBandLayout small = pngBandLayout(16, 1001);
    EXPECT_EQ(pngRegionDeflate(small, small.regions[0], 1001, trialRows, sizes(60, 60, 60, 50)).level, 7);
}

// The rule on rows that libdeflate itself deflates, as the writer's trial does (rows given as
// filtered, 1000 RGB texels a row): noise and a smooth field, which level 1 deflates about as
// well as level 6, take level 1; smooth rows with a noisy low bit (level 1 makes a quarter
// more), which level 3 deflates within a tenth of level 6, level 3; rows that repeat with a
// period level 1 misses but level 9 finds no better either, level 6; a smooth field quantised
// to sixteen codes, which level 9 makes under half of level 6's bytes, level 9.
TEST(PngBandsTest, RegionLevelsOfRowsLibdeflateDeflates)
{
    QString error;
    ASSERT_TRUE(libdeflateLibrary(error)) << error.toStdString();
    constexpr uint32_t width = 1000, height = 2000;
    constexpr std::size_t lineBytes = 3 * width + 1;
    const PngBandLayout layout = pngBandLayout(height, lineBytes);
    ASSERT_EQ(layout.regions.size(), 1u);
    ASSERT_FALSE(layout.small);
    std::vector<uint32_t> noise(4096);
    uint32_t state = 2463534242u;
    for (uint32_t& n : noise) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        n = state;
    }
    using Texel = std::function<uint8_t(int x, int y, int c)>;
    const struct {
        const char* name;
        Texel texel;
        int level;
    } cases[] = {
        {"noise", [&](int x, int y, int c) { return uint8_t(noise[(x * 7 + y * 131 + c * 17) % 4096] ^ (x * y)); }, 1},
        {"smooth", [](int x, int y, int c) {
             return uint8_t(128 + 60 * std::sin(x * 0.01 + y * 0.003 + c) + 30 * std::sin(x * 0.037 - y * 0.011));
         }, 1},
        {"smooth, a noisy low bit", [&](int x, int y, int c) {
             return uint8_t(128 + 60 * std::sin(x * 0.01 + y * 0.003 + c) + (noise[(x + y * 977) % 4096] & 1));
         }, 3},
        {"a period level 1 misses", [](int x, int y, int c) { return uint8_t((x * x / 7 + y * 3 + c * 50) & 255); }, 6},
        {"smooth in sixteen codes", [](int x, int y, int c) {
             return uint8_t(int(128 + 100 * std::sin(x * 0.006 + y * 0.004 + c)) & 0xF0);
         }, 9},
    };
    std::vector<uint8_t> rows, out, dropped;
    for (const auto& c : cases) {
        const auto trialRows = [&](const PngBand& band) {
            rows.assign(std::size_t(band.last - band.first) * lineBytes, 0);
            for (uint32_t y = band.first; y < band.last; ++y)
                for (uint32_t x = 0; x < 3 * width; ++x)
                    rows[(y - band.first) * lineBytes + 1 + x] = c.texel(int(x / 3), int(y), int(x % 3));
            return rows.data();
        };
        const auto deflatedSize = [&](int level, const uint8_t* bytes, std::size_t seen, std::size_t size) {
            libdeflate_compressor* compressor = libdeflate().alloc_compressor(level);
            out.resize(libdeflate().deflate_compress_bound(compressor, size));
            std::size_t made = libdeflate().deflate_compress(compressor, bytes, size, out.data(), out.size());
            libdeflate().free_compressor(compressor);
            if (seen > 0) {
                dropped.resize(made + deflateDropBytes);
                made = dropInflatedPrefix(out.data(), made, bytes, seen, dropped.data(), dropped.size());
            }
            return made;
        };
        EXPECT_EQ(pngRegionDeflate(layout, layout.regions[0], lineBytes, trialRows, deflatedSize).level, c.level)
            << c.name;
    }
}
