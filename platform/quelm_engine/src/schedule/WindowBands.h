#pragma once
// A node that reads a window of rows around each of its rows, rendered band by band from its
// input's rows as they come.

#include "platform/quelm_engine/src/schedule/BandedRender.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Vornik::QuelmCpu {

// The rows of a band for a node of that size that reads windows of `radius` rows either side
// of each row, or none where it does not render in bands.
// Gives: the rows shared out evenly among bands of at least bandRowsFor's rows and four
// windows each; fewer windows for windows of many rows, and one with `beside` (the next band
// read beside the render of this one). Where the column has no room for two such bands,
// bandRowsFor's rows alone.
[[nodiscard]] std::optional<uint32_t> windowBandRowsFor(uint32_t width, uint32_t height, uint32_t radius,
                                                        bool beside);

// Renders a node that reads windows of rows band by band.
// Requires: `node` reads windows of rows (EngineNode::readsRowWindows) at its size; its one
// image input is `streamed`'s first, at the same size.
// Gives: the node's whole result, made through `whole`, the same bytes as a render of the
// whole image. A band's window holds its input rows and `radius` rows either side; the rows
// it shares with the band before are carried over, the rest read as they come. On a column
// that wraps, the input's first rows are kept for the last band's window, and the result's
// first rows, whose window reaches round to the input's last rows, are rendered at the end.
// Where the node's parameters give no window (EngineNode::rowWindow) or one too wide for
// bands, the input is read whole and the node renders as from a whole input. `passed` is
// told, after each read, the bytes of the input's source piece no later read looks at.
// With `rowsOut`: no whole result; each band goes to `rowsOut` when it is done, rendered
// into its `place` where the program gives one (or, where the input is read whole, from an
// image of the render's own, band by band). The windows must not wrap
// (EngineNode::rowWindowsWrap), or the input must give its rows again (StreamedInput::again):
// it is read through first for its last rows.
// On error: an input asked for as rows whose windows wrap without rows again fails
// (QuelmStatus_Internal); the first error of a read or of `rowsOut` ends the render.
// On stop: ends with bandsStopped(); the result is partial.
// Which thread: the calling thread reads; with more than one worker the next band is read
// there while a worker renders this one. `passed`, `rowsOut` and `place` run on the calling
// thread.
EngineError renderWindowInBands(const EngineNode& node, RenderContext& whole, std::vector<StreamedInput>& streamed,
                                const std::function<void(uint32_t node, std::size_t bytes)>& passed,
                                const BandRows* rowsOut = nullptr, const BandPlace* place = nullptr);

// The rows of a node that reads windows of rows, for a reader that asks for them top to
// bottom, in any counts, never whole.
// Requires: the node's parameters give `reach` at its size (`width` x `height`); `input` is
// its one image input at that size and storage format; `bandRows` is windowBandRowsFor's.
// Gives: rows rendered from windows of the input's rows a band of `bandRows` rows at a time;
// a read of a whole band or more gets them rendered straight into its rows. Rows above `from`
// are not asked for and are left unwritten; where some of the radius rows at the top are, on
// a column that wraps, the input's last rows are first read from its rows again
// (`input.again`). `passed` is told, after each read, the bytes of the input's source piece
// no later read looks at.
// On error: the read fails with the first error of the input's rows.
// Which thread: the reader's.
std::unique_ptr<NodeRows> windowRowsOf(RowWindow reach, uint32_t bandRows, uint32_t width, uint32_t height,
                                       StreamedInput input, std::function<void(uint32_t node, std::size_t bytes)> passed,
                                       uint32_t from = 0);

} // namespace Vornik::QuelmCpu
