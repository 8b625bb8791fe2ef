#pragma once
// Pointwise nodes rendered a band of rows at a time, their streamed inputs decoded as they advance.

#include "platform/quelm_engine/src/nodes/EngineNode.h"
#include "platform/quelm_engine/src/schedule/BandWalk.h"
#include "platform/quelm_engine/src/schedule/RenderContext.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Vornik::QuelmCpu {

// An input of a banded render whose rows come as they are read (EngineNode::rowsAt), in its
// node's storage format.
struct StreamedInput {
    uint32_t node = 0;
    StorageFormat format = StorageFormat::RGBA8;
    std::unique_ptr<NodeRows> rows;
    // A second reading of the same rows from the top, of which only the rows from `from` on are
    // asked for, where the input can give one (a carried file, or a chain from one); empty
    // otherwise. A node whose first rows need the input's last rows reads it through first.
    std::function<std::unique_ptr<NodeRows>(uint32_t from)> again;
    // The rows of the bands the input renders in (a node reading windows of rows), which its
    // reader best asks for in bands of that height; 0 where any count of rows costs the same.
    uint32_t bandRows = 0;
};

// The rows of a band for an image of that size, or none where the image has room for fewer
// than two bands. A band holds at least 2^20 texels, so that every size rule of the point
// kernels (none above 2^16 texels) decides for a band as for the whole image, in a multiple
// of 64 rows, so that every band's first row lies on 64 bytes. The last band also takes the
// rows left over.
[[nodiscard]] std::optional<uint32_t> bandRowsFor(uint32_t width, uint32_t height);

// Renders a pointwise node band by band.
// Requires: `node` reads pointwise (EngineNode::readsPointwise), every image input at the
// node's size, a size bandRowsFor gives bands for; `streamed` holds the inputs whose rows come
// as they are read, the other inputs have whole results.
// Gives: the node's whole result, made through `whole`, the same bytes as a render of the whole
// image. The bands are bandRowsFor's, or those of a streamed input with bands of its own
// (StreamedInput::bandRows). Each band's rows of the streamed inputs are decoded into band
// images as the render reaches them; the other inputs are read as rows of their results.
// `passed` is told, per streamed input after each band, the bytes of its source piece no
// later band reads.
// With `rowsOut`: no whole result; each band goes to `rowsOut` when it is done, from one band
// image, or from the band of the first streamed input of the node's 8-bit or Gray16 store
// where the node's kernel writes each texel over the one it reads. With `place` too, a band
// is written where the program keeps it: that input's band is read there, or the node
// renders there.
// On error: a size without bands fails (QuelmStatus_Internal); the first error of a read, a
// render or `rowsOut` ends the render.
// On stop: ends with bandsStopped(); the result is partial.
// Which thread: the calling thread reads; with more than one worker the next band is read
// there while a worker renders this one. `passed`, `rowsOut` and `place` run on the calling
// thread.
EngineError renderInBands(const EngineNode& node, RenderContext& whole, std::vector<StreamedInput>& streamed,
                          const std::function<void(uint32_t node, std::size_t bytes)>& passed,
                          const BandRows* rowsOut = nullptr, const BandPlace* place = nullptr);

// Hands a node's own rows on band by band, never holding them whole.
// Requires: `rows` reads the node's rows at its size (EngineNode::rowsAt), a size bandRowsFor
// gives bands for.
// Gives: each band of bandRowsFor's rows to `rowsOut`, read into the band's `place` where the
// program gives one, else into one band image; `passed` is told the node's source bytes no
// later band reads.
// On error and on stop: as renderInBands.
// Which thread: the calling thread, every step.
EngineError passRowsInBands(const EngineNode& node, RenderContext& whole, NodeRows& rows,
                            const std::function<void(uint32_t node, std::size_t bytes)>& passed,
                            const BandRows& rowsOut, const BandPlace* place = nullptr);

// The rows of a pointwise node for a reader that asks for them top to bottom: a link of a
// chain of pointwise nodes rendered in bands, none of it whole.
// Requires: `node` reads pointwise, has no function of its own, and every input is in
// `inputs`, at the node's size.
// Gives: rows rendered a band at a time from the inputs' rows as the reader asks for them. The
// first input of the node's 8-bit or Gray16 store is read into the rows asked for and a kernel
// that writes each texel over the one it reads renders there (another renders into a band
// image of its own, copied over them). Bands that end above row `from` are read from the
// inputs but not rendered: their rows are left unwritten, for a reader that asks only for the
// rows from there on. `passed` is told, per input after each band, the bytes of its source
// piece no later band reads.
// On error: an error the node's render reports (a parameter's function that failed) fails
// the read of that band.
// Which thread: the reader's; later bands may be read on other workers than the first, so
// the node's parameters are evaluated at the first band and kept.
std::unique_ptr<NodeRows> bandedRowsOf(const EngineNode& node, QuelmHandle& handle, std::vector<StreamedInput> inputs,
                                       std::function<void(uint32_t node, std::size_t bytes)> passed,
                                       uint32_t from = 0);

} // namespace Vornik::QuelmCpu
