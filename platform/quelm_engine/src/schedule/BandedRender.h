#pragma once
// Pointwise nodes rendered a band of rows at a time, their streamed inputs decoded as they advance.

#include "platform/quelm_engine/src/nodes/EngineNode.h"
#include "platform/quelm_engine/src/schedule/RenderContext.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Vornik::QuelmCpu {

// An input of a banded render that gives its rows as they come (EngineNode::rowsAt), in its
// node's storage format.
struct StreamedInput {
    uint32_t node = 0;
    StorageFormat format = StorageFormat::RGBA8;
    std::unique_ptr<NodeRows> rows;
    // The same rows once more from the start, where the input gives them again (a carried file
    // or a chain from one), of which only the rows from `from` on are asked for: read through
    // first by a node whose first rows need the input's last. None where it cannot give them.
    std::function<std::unique_ptr<NodeRows>(uint32_t from)> again;
    // The rows of the bands the input renders in (a node reading windows of rows), which its
    // reader takes best in those bands; 0 where any count of rows comes as cheaply.
    uint32_t bandRows = 0;
};

// Rows per band of an image of that size (a multiple of 64, so that every band's first row
// lies on 64 bytes, and at least 2^20 texels, so that every size rule of the point kernels,
// none above 2^16 texels, decides for a band as for the whole; the last band also takes the
// rows left over); none when the image is too small for two bands.
[[nodiscard]] std::optional<uint32_t> bandRowsFor(uint32_t width, uint32_t height);

// Where a banded render's result goes instead of a whole image: each band's rows when they
// are done, top to bottom (`first`: the band's first row in the node's height), on the
// render's thread while nothing else of the render runs. An error ends the render.
using BandRows = std::function<EngineError(const NodeImage& rows, uint32_t first)>;

// Where a render whose bands go to a BandRows writes band [first, first + rows) of its result,
// asked on the render's thread before the band is read, at most a band ahead of the one handed
// on next: memory of the program's for the band's packed rows, the first on 64 bytes, which
// the render may write until it hands the band on, or null (its own band image). The band is
// then handed on from there, unless the render wrote it elsewhere.
using BandPlace = std::function<uint8_t*(uint32_t first, uint32_t rows)>;

// The steps of a banded render, each on band [first, first + rows) of the node's height and
// one of its sets of band images (0, or 0 and 1 taking turns): `lend` (when set) asks on the
// render's thread where the band is to be written before `read` makes its input ready,
// `render` renders it, `handOn` (when set) hands its rows on.
struct BandSteps {
    using Step = std::function<EngineError(uint32_t set, uint32_t first, uint32_t rows)>;
    Step lend;
    Step read;
    Step render;
    Step handOn;
};

// Band images of each set, over the rows the program lends for the set's band (BandPlace), or
// none where it lends none.
using PlacedBands = std::optional<NodeImage>[2];

// The lend step of a render whose bands of that width and store go where `place` says, each
// over the set's entry of `placed`.
BandSteps::Step lendingInto(const BandPlace& place, PlacedBands& placed, uint32_t width, StorageFormat format);

// What a banded render that a stop ended returns (status Stopped): its result is partial.
EngineError bandsStopped();

// The bands of `whole`'s height top to bottom, `rowsFrom(first)` rows each: with `beside`
// (workers to spare) the next band is read into the other set, on the calling thread, while a
// worker renders this one, and each band is handed on once both are done, else the band is
// handed on after its render and the next read after that (into the same set); nothing else of
// the render runs meanwhile.
// Ends at the first error, or at a stop with bandsStopped's.
EngineError renderBandsReadingAhead(const NodeRenderContext& whole,
                                    const std::function<uint32_t(uint32_t first)>& rowsFrom, bool beside,
                                    const BandSteps& steps);

// Renders `node` (EngineNode::readsPointwise, every image input at its size, a size that
// bandRowsFor gives bands for) into its one whole result, made through `whole`, a band of rows
// at a time: the streamed inputs' rows are decoded into band images as the render reaches them,
// the other inputs are read as the rows of their whole results; with more than one worker the
// next band is decoded beside the render of this one. `passed` hears, per streamed input after
// each band, the bytes of its source piece no later band reads. With `rowsOut`, the result is
// never whole: each band is rendered into one band image, or by a kernel that writes each
// texel over the one it reads over the band of its first streamed input of the node's 8-bit
// or Gray16 store, and handed to it from there. The bands are bandRowsFor's, or those of a
// streamed input that renders in bands of its own (StreamedInput::bandRows). The bytes are
// those of a render of the whole. A stop ends it with bandsStopped's error; a size bandRowsFor gives
// no bands for fails it (Internal). With `place` too, a band goes where the program keeps it:
// the streamed input its kernel writes over is read there, or the node renders there.
EngineError renderInBands(const EngineNode& node, RenderContext& whole, std::vector<StreamedInput>& streamed,
                          const std::function<void(uint32_t node, std::size_t bytes)>& passed,
                          const BandRows* rowsOut = nullptr, const BandPlace* place = nullptr);

// The rows of `node` as they come (EngineNode::rowsAt at its size, `rows`), handed to `rowsOut`
// a band at a time and never held whole: a node whose result goes on as it is read, into the
// band's `place` where the program gives one. Ends as renderInBands does at a stop or a size
// without bands.
EngineError passRowsInBands(const EngineNode& node, RenderContext& whole, NodeRows& rows,
                            const std::function<void(uint32_t node, std::size_t bytes)>& passed,
                            const BandRows& rowsOut, const BandPlace* place = nullptr);

// The rows of `node` (EngineNode::readsPointwise, without a function of its own, every input
// streamed at its size) rendered a band at a time as its reader asks for them, from the rows of
// its inputs: a link of a chain of pointwise nodes that renders in bands, none of it whole.
// `passed` hears, per input after each band, the bytes of its source piece no later band
// reads. An error its render reports (a parameter's function that failed) fails the band. Its
// first input of its 8-bit or Gray16 store is read into the rows asked for, and a kernel that
// writes each texel over the one it reads renders over them there (another into a band image
// of its own, copied over them). Bands that end above row `from` are read from the inputs but not rendered: their rows are
// left unwritten, for a reader that asks only for the rows from there on.
std::unique_ptr<NodeRows> bandedRowsOf(const EngineNode& node, QuelmHandle& handle, std::vector<StreamedInput> inputs,
                                       std::function<void(uint32_t node, std::size_t bytes)> passed,
                                       uint32_t from = 0);

} // namespace Vornik::QuelmCpu
