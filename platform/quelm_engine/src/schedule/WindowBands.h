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

// Whether a node of that size reading windows of `radius` rows renders in bands; the rows of a
// band when it does (the rows shared out evenly among bands of at least bandRowsFor's rows and
// four windows, fewer for windows of many rows, one with `beside`, the next band read beside
// the render of this one; or bandRowsFor's alone where the column has no room for two such
// bands).
[[nodiscard]] std::optional<uint32_t> windowBandRowsFor(uint32_t width, uint32_t height, uint32_t radius,
                                                        bool beside);

// Renders `node` (EngineNode::readsRowWindows, its one image input in `streamed`, at its size)
// into its one whole result, made through `whole`, a band of rows at a time: each band's
// window holds its input rows and the radius rows either side, the rows it shares with the
// band before carried over, the rest read as they come; with more than one worker the next
// band's rows are read beside the render of this one. On a column that wraps, the input's
// first rows are kept for the last band's window, and the result's first rows, whose window
// reaches round to the input's last rows, are rendered at the end. Where the node's parameters
// give no window (EngineNode::rowWindow) or one too wide for bands, the input's rows are read
// whole and the node renders as it would from a whole input. `passed` hears, after each read,
// the bytes of the input's source piece no later read looks at. With `rowsOut` (a node whose
// windows do not wrap, EngineNode::rowWindowsWrap, or whose input gives its rows again,
// StreamedInput::again, read through first for its last rows) the result is handed to it
// instead, band by band as each is done, never whole (whole from an image of the render's own
// where the input's rows are read whole), each rendered into its `place` where the program
// gives one. The bytes are those of a render of the whole.
EngineError renderWindowInBands(const EngineNode& node, RenderContext& whole, std::vector<StreamedInput>& streamed,
                                const std::function<void(uint32_t node, std::size_t bytes)>& passed,
                                const BandRows* rowsOut = nullptr, const BandPlace* place = nullptr);

// The rows of a node that reads windows of rows (EngineNode::readsRowWindows, at its size, its
// parameters giving `reach`, its one image input `input` at its size and storage format), for
// a reader that takes them as they come: rendered from windows of the input's rows a band of
// `bandRows` rows at a time (windowBandRowsFor), read in any counts, top to bottom, never whole;
// bands of that many rows are rendered straight into the rows read. Rows above `from` are not
// asked for and left unwritten; where some of the radius rows at the top are, on a column that
// wraps, the input's last rows are read first from its rows again (`input.again`). `passed`
// hears, after each read, the bytes of the input's source piece no later read looks at.
std::unique_ptr<NodeRows> windowRowsOf(RowWindow reach, uint32_t bandRows, uint32_t width, uint32_t height,
                                       StreamedInput input, std::function<void(uint32_t node, std::size_t bytes)> passed,
                                       uint32_t from = 0);

} // namespace Vornik::QuelmCpu
