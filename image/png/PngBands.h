#pragma once
// How the PNG writer cuts an image's filtered rows into regions and bands, the one place that
// says so: at the default compression bands that libdeflate deflates apart (joined by DeflateJoin
// into one stream), at a zlib level zlib's primed bands. From the image alone, never from the
// thread count, so that the file's bytes depend on the image only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Zelk::Image::Codec {

// Rows [first, last) of the image.
struct PngBand
{
    uint32_t first = 0, last = 0;
    bool empty() const { return first == last; }
};

// At the default compression: filter regions of about 16 MiB of rows (two from 8 MiB on), whose
// filters one trial deflate chooses and which are cut into up to slotsPerRegion bands: at most
// six bands in all, none under 256 KiB, so that a mid-size image can deflate on every core. A
// region's rows are held until its bands have filtered them.
struct PngBandLayout
{
    std::vector<PngBand> regions;
    uint32_t slotsPerRegion = 1;
    bool small = false; // at most four trial runs of rows: one band, its filters tried on the whole of it
    int level = 6; // libdeflate's: 7 for a small image, else 6 (pngRegionDeflate gives a region its own)
};

PngBandLayout pngBandLayout(uint32_t height, std::size_t lineBytes);

// The rows of one run of a filter trial: at least 64 KiB of them (runs of fewer rows miss the
// long matches of unfiltered rows that repeat shifted).
uint32_t pngTrialRunRows(std::size_t lineBytes);

// A small image is tried on its one region whole, a large image of one region on two runs of
// rows, at its start and at its end, and each region of an image of several on one run at its
// start. On the benchmark's 2048 x 2048 and 8192 x 8192 renders a second run at a region's end
// changed no region's filters but the 2048 x 2048 levels-blur-curve's (its file 0.993 times as
// large without it) and cost 2-3 % of a one-CPU render (six more trial deflates of 64 KiB a
// region); on the 512 x 512 renders of noise, one region, it made files up to 0.93 times as
// large.
unsigned pngTrialRuns(const PngBandLayout& layout);
PngBand pngTrialRun(const PngBandLayout& layout, const PngBand& region, std::size_t lineBytes, unsigned run);

// The bytes a fast deflate makes of rows[seen, size) once rows[0, seen) are in its window (0:
// alone).
using PngDeflatedSize = std::function<std::size_t(const uint8_t* rows, std::size_t seen, std::size_t size)>;

// How many bands a region is cut into, from the first trial run of its filtered rows: a band
// is deflated with the rows before it in front and those dropped from its stream
// (dropInflatedPrefix), so that it starts with their window; a cut costs the header of the
// block it falls in and the end of a match it splits, a few hundred bytes, where a band with an
// empty window cost 15 KB on rows that match rows a few above (the benchmark's 2048 x 2048
// renders, whose files are a hundredth of their rows). The run deflated whole, its first half
// alone and its second half after the first tell what a cut costs; a region is cut into as
// many of its slots as the threads that would otherwise idle could take, as far as the cuts
// cost at most 2 % of what it deflates to.
uint32_t pngRegionCuts(const PngBandLayout& layout, const PngBand& region, std::size_t lineBytes, const uint8_t* run,
                       const PngDeflatedSize& deflatedSize);

// How a region's filtered rows are deflated: libdeflate's level and the bands it is cut into.
struct PngRegionDeflate
{
    int level = 6;
    uint32_t cuts = 1;
};

// The bytes libdeflate makes at a level of rows[seen, size) once rows[0, seen) are in its window.
using PngLevelDeflatedSize = std::function<std::size_t(int level, const uint8_t* rows, std::size_t seen, std::size_t size)>;
// The rows of a trial run filtered as the file has them, valid until the next call.
using PngTrialRows = std::function<const uint8_t*(const PngBand& rows)>;

// The rows a large region's level is tried on: from its first trial run's start, a 64th of it
// (256 KiB of a region of 16 MiB), at least that run.
PngBand pngLevelTrialRun(const PngBandLayout& layout, const PngBand& region, std::size_t lineBytes);

// A small image is deflated at the layout's level, whole. A large region at the cheapest level
// whose bytes stay within a tenth of level 6's, from what each level makes of its level trial
// run once a window of it is seen: deterministic, from the rows alone, never from a clock, so
// that the file's bytes stay those of the image whatever the thread count. Measured on one CPU
// (bench/peers, png_deflate's libdeflate-writer-<level>, on the peer benchmark's renders):
// - level 1 where it makes at most 1.1 times level 6's bytes. It deflates in 0.71-0.76 of level
//   6's time (0.27-0.30 s against 0.38-0.41 at 8192 x 8192, 0.018-0.023 against 0.024-0.034 at
//   2048 x 2048) for files 1.055-1.061 times level 6's (levels, multiply, curve, HSL; their
//   runs say 0.95-1.08) and 1.07-1.08 (the 8192 x 8192 gradient map, runs 1.08-1.09). A run of
//   64 KiB alone said 1.00-1.05 and 1.14-1.22: its second half deflates to a few hundred
//   bytes, too few for a tenth to show, hence a 64th of the region. A blur's runs say 1.06-1.09
//   at 2048 x 2048 (files 1.04-1.08) and 5.3-5.5 at 8192 x 8192 (files 5.6): level 6 there.
// - level 9 where level 1 makes 1.5 times level 6's bytes (rows that match rows far back, which
//   the fast level misses) and level 9 under 0.9 times: a wide blur's smooth rows, 0.59 times
//   level 6's bytes in 1.44 times its time at 2048 x 2048 (the file 0.82 times libvips' instead
//   of 1.41); the 8192 x 8192 blur and levels-blur-curve of 16384 x 16384 inputs, reduced as
//   they are read, runs 0.82-0.87 (files 0.87 and 0.84 times those at level 6: 0.97 and 1.00
//   times libvips' instead of 1.12 and 1.18), the whole deflate 1.13 times level 6's time
//   (0.415 s against 0.366 on one CPU), the render 1.02 and 1.08 times. Where it saves less it
//   need not pay: on the 512 x 512 wide blur 0.87 times the
//   bytes in 2.8 times the time (0.055 s against 0.020; the file is 0.68 times libvips' at
//   level 6), on 512 x 512 noise 0.92-0.96 times in 5-8 times; on the 8192 x 8192 blur (runs
//   0.90-0.93) 0.92 times in about level 6's time, a file 1.09 times libvips' at level 6
//   instead of 1.02.
//   Nor does it pay on dense rows, which level 6 deflates to more than a 48th of their bytes:
//   there level 9's searches walk long chains to short matches. On 2048 x 2048 renders of
//   seeded noise and of smooth rows with noise in their low bits, level 9 took 2.5-13 times level
//   6's time on rows of 2.2-36 % (the noise through the gradient map, 11 %: 0.78 times the
//   bytes in 1.9 s against 0.26, the render 4.5 times libvips'), and 0.8-1.1 times on rows of
//   0.1-1.2 % (the benchmark's shared inputs); a smooth field in sixteen codes, 1.9 %, 0.44
//   times the bytes in 1.4 times the time.
//   Level 9 is tried only on regions of 4 MiB of rows or more, whose level trial run is a 64th
//   of them: on the 512 x 512 wide blur (1 MiB) the trial's 96 KiB at level 9 took 7 ms, as
//   long as level 6 on the whole region (6-8 ms), and its bytes chose level 6 all the same.
// - level 3 where level 1 makes 1.1-1.5 times level 6's bytes and level 3 at most 1.1 times.
//   On seeded noise it deflates in 0.45-0.61 of level 6's time at 512 x 512 (the copy, both
//   blurs, levels and the gradient map: 0.015 s against 0.033 for the copy) and 0.37-0.42 at
//   2048 x 2048 (levels, the copy, the blur, the curve), for 1.04-1.09 times level 6's bytes
//   (files 0.28-1.03 times libvips'). On the benchmark's shared inputs at 2048 x 2048 and
//   8192 x 8192 it takes about level 6's time, and the rule takes it only where it costs next
//   to nothing (in a region or two of the 2048 x 2048 blur and the 2048 x 2048 and 8192 x 8192
//   gradient maps: files 1.0005, 1.003 and 1.000005 times those at level 6). Where level 1
//   makes more than 1.5 times (rows that match rows far back) level 3 misses those matches too
//   (2.1 times level 6's bytes on the 8192 x 8192 blur): there it is not tried, where its trial
//   cost 2 % of the blur's time on one CPU.
// - level 6 elsewhere.
// Then cut by pngRegionCuts.
// Runs body(0) .. body(count - 1) in any order, side by side where the caller has threads.
using PngSideBySide = std::function<void(unsigned count, const std::function<void(unsigned)>& body)>;

// The trial's deflates run side by side where sideBySide is given (deflatedSize must then be
// thread-safe), else one after another; the choice is the same either way.
PngRegionDeflate pngRegionDeflate(const PngBandLayout& layout, const PngBand& region, std::size_t lineBytes,
                                  const PngTrialRows& rows, const PngLevelDeflatedSize& deflatedSize,
                                  const PngSideBySide& sideBySide = {});

// At a zlib level the caller chose: bands of about 256 KiB of rows (one row at least), filtered
// as libpng's row writer filters them and deflated by zlib, each primed with the 32 KiB window
// before it; held slotsPerRegion to a region of about 16 MiB, as the default compression's.
struct PngZlibBands
{
    PngBandLayout layout;
    uint32_t bandRows = 0; // band `slot` of a region starts slot * bandRows rows into it
    uint32_t bands = 0;    // in the image
};

PngZlibBands pngZlibBands(uint32_t height, std::size_t lineBytes);

// Band `slot` of a region cut into `cuts` bands: its rows shared out evenly, empty past the last.
PngBand pngBandOf(const PngBand& region, uint32_t cuts, uint32_t slot);

// The rows before a band that its deflate sees first, the window every band but the image's
// first starts with: at least 32 KiB of rows where the image has them.
uint32_t pngPrimingRows(const PngBand& band, std::size_t lineBytes);
// The bytes of those rows the window holds, from the end of the last.
std::size_t pngPrimingBytes(const PngBand& band, std::size_t lineBytes);

} // namespace Zelk::Image::Codec
