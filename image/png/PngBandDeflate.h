#pragma once
// The PNG row writer's two band strategies, libdeflate's bands joined into one stream at the
// default compression and zlib's with a preset dictionary at a level the caller chose, and what
// each region of rows is filtered and deflated with.

#include "image/png/PngBands.h"
#include "image/png/PngImageData.h"
#include "image/png/ZlibLibrary.h"

#include "core/threads/SharedOnce.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Zelk::Image::Codec::RowWriting {

// Named, not file-local: the row writer's files share these parts; nothing else uses them.

// One band of rows, deflated on its own so that bands compress in parallel. The bands do not
// depend on how many threads there are, nor do the file's bytes.
struct DeflatedBand
{
    std::vector<uint8_t> bytes;
    uLong adler = 1; // of the band's filtered rows
    std::size_t size = 0; // filtered bytes in the band
    QString failure;
};

// Called by a band once it has filtered its rows: the region's rows are not read after it.
using RowsRead = std::function<void()>;

// The filters a region's rows are filtered with at the default compression, chosen by what
// deflate makes of them: libpng's choice among the layout's filters and each of the five
// filters alone are tried, the least bytes winning and ties going to the earlier in that
// order (libpng's sum of absolute values alone picks Paeth for the smooth rows of blurs, which
// deflate makes twice as large as the same rows unfiltered). A large region's trial runs are
// a small part of it: there no filter at all comes first, and a later candidate must make a
// hundredth fewer bytes than the best before it, so that rows the filters make alike stay
// unfiltered region after region. A band's window is the rows before it filtered as their
// region has them, useless to a region filtered otherwise: filters whose trials come out a
// few bytes apart would otherwise take turns from region to region, each region starting
// with no window it can use, and the file larger for it.
// A large region is tried on its trial runs of rows (pngTrialRun),
// deflated at libdeflate's fastest level, then given its level and cut into bands as
// pngRegionDeflate finds on the same runs; a small image is tried whole at the level it is
// deflated with (the fastest level misjudged small text and normal maps).
struct RegionChoice
{
    unsigned filters = 0;
    PngRegionDeflate deflate;
};

// The choice of one region, made once by the first of its tasks to start (or by the next
// region's first band, for the rows before it) from its rows; the others take its trials
// while they wait.
struct RegionOnce
{
    Core::SharedOnce made;
    RegionChoice choice;
    const RegionRows* rows = nullptr; // set before the region's tasks start
    // Where its bands make their rows lines where they lie (RegionRows::linesInPlace), kept
    // with the choice, before any band starts: for each band but the first, the row above its
    // first and its first row as given (the lines of the band before reach into them), and the
    // making of its window's lines, the last rows of the band before, by whichever of the two
    // bands comes to it first.
    std::vector<std::vector<uint8_t>> bandEdges;
    std::unique_ptr<std::once_flag[]> windowLines;
};

// The choice of region `at`, made by the first caller (its rows set in `regions[at]`).
const RegionChoice& choiceOf(const ImageData& data, std::vector<RegionOnce>& regions, uint32_t at);

// The tasks of a region's work by the data's band strategy: at a zlib level a band each; at the
// default compression `choiceTasks` (1: the region's choice first, 0: made elsewhere) and then
// one for each of the most bands a region is cut into (PngBandLayout::slotsPerRegion).
unsigned regionTaskCount(const ImageData& data, uint32_t region, unsigned choiceTasks);

// Task `task` of a region's work, as regionTaskCount counts them: its band's result goes to
// `bands[task - choiceTasks]`, and `rowsRead` is called once the task reads the region's rows
// no more.
void runRegionTask(const ImageData& data, const RegionRows& rows, uint32_t region, unsigned task,
                   unsigned choiceTasks, std::vector<RegionOnce>& choices, std::vector<DeflatedBand>& bands,
                   const RowsRead& rowsRead);

} // namespace Zelk::Image::Codec::RowWriting
