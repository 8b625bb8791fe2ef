#include "image/png/PngBands.h"

#include <algorithm>

namespace Zelk::Image::Codec {

namespace {

// libdeflate's levels, measured on our renders' rows (bench/peers/png_deflate). Level 6
// deflated noise of 512 x 512 in 0.7 of level 7's time; a small image, whose time is small, is
// deflated at level 7: level 6 made a rendered 256 x 256 normal map 1.09 times the file zlib
// made before, level 7 0.96 times.
constexpr int libdeflateLevel = 6, smallImageLevel = 7;

// Regions of 8 MiB made the benchmark's 8192 x 8192 files 1.15 times libvips' (one zlib
// stream), regions of 16 MiB 1.08 times.
constexpr std::size_t regionBytes = std::size_t(16) << 20;

// Six bands share out evenly on one, two, three and six threads.
constexpr std::size_t parallelBands = 6, minimumBandBytes = std::size_t(256) << 10;
constexpr double cutBudget = 0.02; // of the region's deflated bytes

constexpr std::size_t filterTrialBytes = std::size_t(64) << 10;
// The levels a large region is deflated at, and what each must show on its level trial run
// (PngBands.h says why): level 1 at most 1.1 times level 6's bytes; where it makes more, level
// 9 under 0.9 times where level 1 makes 1.5 times those of level 6, else level 3 at most 1.1
// times. The run is a 64th of its region, at least a filter trial's run: its second half, after
// the first, has to hold more than a few hundred deflated bytes for the levels' difference to
// show.
constexpr int fastLevel = 1, middleLevel = 3, tightLevel = 9;
constexpr double cheapBudget = 1.1, tightBudget = 0.9, tightTrial = 1.5;
constexpr uint32_t levelTrialShare = 64;
// Level 9 is tried only on a region whose level trial run is a 64th of it: on a smaller one
// the trial alone takes about as long as level 6 on the whole region.
constexpr std::size_t tightRegionBytes = levelTrialShare * filterTrialBytes;
// Nor on rows that level 6 deflates to more than a 48th of their bytes: there its longer
// searches find short matches and take 2.5-13 times level 6's time, where on sparser rows they
// end early at long ones (PngBands.h).
constexpr double tightDensity = 1.0 / 48;

constexpr unsigned smallImageRuns = 4; // an image of at most this many trial runs is tried whole

constexpr std::size_t deflateWindowBytes = 32768; // the farthest a match reaches back

// zlib's bands: enough of them for every core in a large image, and the stream's 32 KiB window
// re-read for each costs a few per cent of filtering.
constexpr std::size_t zlibBandBytes = std::size_t(256) << 10;

} // namespace

uint32_t pngTrialRunRows(std::size_t lineBytes)
{
    return uint32_t((filterTrialBytes + lineBytes - 1) / lineBytes);
}

PngBandLayout pngBandLayout(uint32_t height, std::size_t lineBytes)
{
    PngBandLayout layout;
    layout.small = height <= uint64_t(smallImageRuns) * pngTrialRunRows(lineBytes);
    layout.level = layout.small ? smallImageLevel : libdeflateLevel;
    const std::size_t bytes = std::size_t(height) * lineBytes;
    const std::size_t regions = std::max<std::size_t>(bytes >= regionBytes / 2 ? 2 : 1,
                                                      (bytes + regionBytes / 2) / regionBytes);
    const uint32_t regionRows = uint32_t(std::min<std::size_t>(height, (height + regions - 1) / regions));
    for (uint32_t first = 0; first < height; first += regionRows)
        layout.regions.push_back({first, std::min(height, first + regionRows)});
    if (!layout.small)
        layout.slotsPerRegion = uint32_t(std::clamp<std::size_t>(
            bytes / minimumBandBytes / layout.regions.size(), 1,
            (parallelBands + layout.regions.size() - 1) / layout.regions.size()));
    return layout;
}

namespace {

// The rows of a region's first trial run the cut rule deflates: the run whole, its first half
// alone and its second half after the first; no half where the region stays whole.
struct CutTrial
{
    uint32_t runRows = 0, halfRows = 0;
};

CutTrial cutTrial(const PngBandLayout& layout, const PngBand& region, std::size_t lineBytes)
{
    if (layout.slotsPerRegion <= 1)
        return {};
    const uint32_t runRows = std::min(region.last - region.first, pngTrialRunRows(lineBytes));
    return {runRows, runRows / 2};
}

uint32_t cutsOf(const PngBandLayout& layout, const PngBand& region, const CutTrial& trial, std::size_t whole,
                std::size_t first, std::size_t second)
{
    // The second half after the first (the whole less the first half) is what rows cost
    // further on in a band; the second half deflated after the first and dropped from the
    // stream, what they cost at a band's start.
    const double further = double(whole > first ? whole - first : 0);
    const double cut = double(second) > further ? double(second) - further : 0;
    const double deflated = further * (region.last - region.first) / (trial.runRows - trial.halfRows);
    uint32_t cuts = layout.slotsPerRegion;
    while (cuts > 1 && (cuts - 1) * cut > cutBudget * deflated)
        --cuts;
    return cuts;
}

} // namespace

uint32_t pngRegionCuts(const PngBandLayout& layout, const PngBand& region, std::size_t lineBytes, const uint8_t* run,
                       const PngDeflatedSize& deflatedSize)
{
    const CutTrial trial = cutTrial(layout, region, lineBytes);
    if (trial.halfRows == 0)
        return 1;
    return cutsOf(layout, region, trial, deflatedSize(run, 0, trial.runRows * lineBytes),
                  deflatedSize(run, 0, trial.halfRows * lineBytes),
                  deflatedSize(run, trial.halfRows * lineBytes, trial.runRows * lineBytes));
}

unsigned pngTrialRuns(const PngBandLayout& layout)
{
    return layout.small || layout.regions.size() > 1 ? 1 : 2;
}

PngBand pngTrialRun(const PngBandLayout& layout, const PngBand& region, std::size_t lineBytes, unsigned run)
{
    const uint32_t rows = region.last - region.first;
    const uint32_t runRows = layout.small ? rows : std::min(rows, pngTrialRunRows(lineBytes));
    const unsigned runs = pngTrialRuns(layout);
    const uint32_t first = region.first + (runs > 1 ? uint32_t(uint64_t(rows - runRows) * run / (runs - 1)) : 0);
    return {first, first + runRows};
}

PngBand pngLevelTrialRun(const PngBandLayout& layout, const PngBand& region, std::size_t lineBytes)
{
    const PngBand first = pngTrialRun(layout, region, lineBytes, 0);
    const uint32_t rows = std::max(first.last - first.first, (region.last - region.first) / levelTrialShare);
    return {first.first, std::min(region.last, first.first + rows)};
}

PngRegionDeflate pngRegionDeflate(const PngBandLayout& layout, const PngBand& region, std::size_t lineBytes,
                                  const PngTrialRows& rows, const PngLevelDeflatedSize& deflatedSize,
                                  const PngSideBySide& sideBySide)
{
    if (layout.small)
        return {layout.level, 1};
    // What rows cost once a window of them is seen: the level trial run deflated whole less its
    // first half deflated alone (a run alone is mostly its start, where every level finds
    // little). It starts where the first filter trial run does, which the cut rule reads.
    const PngBand run = pngLevelTrialRun(layout, region, lineBytes);
    const uint8_t* filtered = rows(run);
    const std::size_t runBytes = (run.last - run.first) * lineBytes, halfBytes = (run.last - run.first) / 2 * lineBytes;
    struct Ask
    {
        int level;
        std::size_t seen, size;
        bool operator==(const Ask&) const = default;
    };
    // The deflates levels 6 and 1 and the cut rule read, each once (where the level trial run
    // is a filter trial's run, as at 512 x 512, the cut rule reads level 1's), side by side;
    // where level 1 costs too much, level 3's or 9's after them.
    std::vector<Ask> asks;
    const auto ask = [&](const Ask& wanted) {
        const auto found = std::find(asks.begin(), asks.end(), wanted);
        if (found != asks.end())
            return std::size_t(found - asks.begin());
        asks.push_back(wanted);
        return asks.size() - 1;
    };
    const std::size_t usualWhole = ask({libdeflateLevel, 0, runBytes}),
                      usualHalf = ask({libdeflateLevel, 0, halfBytes});
    const std::size_t fastWhole = ask({fastLevel, 0, runBytes}), fastHalf = ask({fastLevel, 0, halfBytes});
    const CutTrial cut = cutTrial(layout, region, lineBytes);
    std::size_t cutWhole = 0, cutFirst = 0, cutSecond = 0;
    if (cut.halfRows > 0) {
        cutWhole = ask({fastLevel, 0, cut.runRows * lineBytes});
        cutFirst = ask({fastLevel, 0, cut.halfRows * lineBytes});
        cutSecond = ask({fastLevel, cut.halfRows * lineBytes, cut.runRows * lineBytes});
    }
    std::vector<std::size_t> sizes(asks.size());
    const auto deflate = [&](std::size_t from, std::size_t count) {
        const auto body = [&](unsigned k) {
            const Ask& ask = asks[from + k];
            sizes[from + k] = deflatedSize(ask.level, filtered, ask.seen, ask.size);
        };
        if (sideBySide)
            sideBySide(unsigned(count), body);
        else
            for (unsigned k = 0; k < count; ++k)
                body(k);
    };
    deflate(0, asks.size());
    // A level's run whole less its first half.
    const auto further = [&](std::size_t whole, std::size_t half) {
        return double(sizes[whole] > sizes[half] ? sizes[whole] - sizes[half] : 0);
    };
    const double usual = further(usualWhole, usualHalf), fast = further(fastWhole, fastHalf);
    const bool fastFits = fast <= cheapBudget * usual;
    const bool tightTried = std::size_t(region.last - region.first) * lineBytes >= tightRegionBytes &&
                            fast > tightTrial * usual && usual <= tightDensity * double(runBytes - halfBytes);
    // Where level 1 misses far matches, level 3 misses them too (2.1 times level 6's bytes on
    // the 8192 x 8192 blur): there level 9 is tried, elsewhere level 3.
    const bool middleTried = !fastFits && fast <= tightTrial * usual;
    const std::size_t tried = asks.size();
    if (middleTried)
        asks.insert(asks.end(), {{middleLevel, 0, runBytes}, {middleLevel, 0, halfBytes}});
    if (tightTried)
        asks.insert(asks.end(), {{tightLevel, 0, runBytes}, {tightLevel, 0, halfBytes}});
    sizes.resize(asks.size());
    if (asks.size() > tried)
        deflate(tried, asks.size() - tried);
    PngRegionDeflate chosen;
    chosen.level = fastFits                                                          ? fastLevel
                   : tightTried && further(tried, tried + 1) < tightBudget * usual   ? tightLevel
                   : middleTried && further(tried, tried + 1) <= cheapBudget * usual ? middleLevel
                                                                                     : libdeflateLevel;
    chosen.cuts =
        cut.halfRows > 0 ? cutsOf(layout, region, cut, sizes[cutWhole], sizes[cutFirst], sizes[cutSecond]) : 1;
    return chosen;
}

PngZlibBands pngZlibBands(uint32_t height, std::size_t lineBytes)
{
    PngZlibBands zlibBands;
    zlibBands.bandRows = uint32_t(std::clamp<std::size_t>(zlibBandBytes / lineBytes, 1, height));
    zlibBands.bands = (height + zlibBands.bandRows - 1) / zlibBands.bandRows;
    PngBandLayout& layout = zlibBands.layout;
    layout.slotsPerRegion =
        uint32_t(std::clamp<std::size_t>(regionBytes / (zlibBands.bandRows * lineBytes), 1, zlibBands.bands));
    const uint32_t regionRows = layout.slotsPerRegion * zlibBands.bandRows;
    for (uint32_t first = 0; first < height; first += std::min(regionRows, height - first))
        layout.regions.push_back({first, first + std::min(regionRows, height - first)});
    return zlibBands;
}

PngBand pngBandOf(const PngBand& region, uint32_t cuts, uint32_t slot)
{
    const uint32_t bandRows = (region.last - region.first + cuts - 1) / cuts;
    const uint32_t first = std::min(region.last, region.first + slot * bandRows);
    return {first, std::min(region.last, first + bandRows)};
}

uint32_t pngPrimingRows(const PngBand& band, std::size_t lineBytes)
{
    return std::min<uint32_t>(band.first, uint32_t((deflateWindowBytes + lineBytes - 1) / lineBytes));
}

std::size_t pngPrimingBytes(const PngBand& band, std::size_t lineBytes)
{
    return std::min(std::size_t(pngPrimingRows(band, lineBytes)) * lineBytes, deflateWindowBytes);
}

} // namespace Zelk::Image::Codec
