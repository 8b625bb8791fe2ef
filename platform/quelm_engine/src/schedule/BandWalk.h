#pragma once
// The walk over a node's bands of rows, top to bottom: each band read, rendered and handed on.

#include "platform/quelm_engine/src/nodes/NodeRenderContext.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace Vornik::QuelmCpu {

// Where a banded render's result goes instead of a whole image, a band at a time.
// Gives: each band's rows once they are rendered, top to bottom; `first` is the band's first
// row in the node's height.
// Which thread: the render's, while no other step of the render runs.
// On error: the render ends with that error.
using BandRows = std::function<EngineError(const NodeImage& rows, uint32_t first)>;

// Where the program keeps band [first, first + rows) of a result handed out as BandRows.
// Gives: memory for the band's packed rows, its first row on 64 bytes, or null for a band
// image of the render's own. The render writes the band there, or reads into it the input
// its kernel writes over, and hands the band on from there.
// Requires: the memory stays writable until that band is handed on.
// Which thread: the render's, before the band is read, at most one band ahead of the band
// handed on next.
using BandPlace = std::function<uint8_t*(uint32_t first, uint32_t rows)>;

// The steps of a walk over the bands, each called for band [first, first + rows) of the
// node's height and one set of band images (`set`: 0, or 0 and 1 taking turns).
//   lend    (optional) asks where the band is to be written, before `read`;
//   read    makes the band's inputs ready;
//   render  renders the band;
//   handOn  (optional) hands the band's rows on.
struct BandSteps
{
    using Step = std::function<EngineError(uint32_t set, uint32_t first, uint32_t rows)>;
    Step lend;
    Step read;
    Step render;
    Step handOn;
};

// Band images over the memory the program gives for the band of each set (BandPlace), or
// none for a set whose band it gives none.
using PlacedBands = std::optional<NodeImage>[2];

// A lend step that asks `place` for each band, rows of that width and store, and keeps the
// image over the memory in the set's entry of `placed` (reset where `place` gives none).
BandSteps::Step lendingInto(const BandPlace& place, PlacedBands& placed, uint32_t width, StorageFormat format);

// The error of a walk a stop ended (QuelmStatus_Stopped): the result is partial.
EngineError bandsStopped();

// Walks the bands of `whole`'s height top to bottom, band k of `rowsFrom(first)` rows.
// With `beside`: band k + 1 is lent and read into the other set on the calling thread while a
// worker renders band k; band k is handed on once both are done. Without: band k is rendered
// and handed on, then band k + 1 is lent and read into the same set.
// Gives: success once the last band is handed on.
// On error: the first error of any step, after which no step runs.
// On stop: checked before the first band and after each band; returns bandsStopped().
// Which thread: lend, read and handOn on the calling thread, render there or on a worker;
// no two steps but a read and a render of the band before run at once.
EngineError walkBands(const NodeRenderContext& whole, const std::function<uint32_t(uint32_t first)>& rowsFrom,
                      bool beside, const BandSteps& steps);

} // namespace Vornik::QuelmCpu
