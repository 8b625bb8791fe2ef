#pragma once
// One computation of a handle's queued outputs, nodes in evaluation order on the Start thread.

#include "platform/quelm_engine/src/QuelmHandle.h"
#include "platform/quelm_engine/src/schedule/BandedRender.h"
#include "platform/quelm_engine/src/schedule/RenderContext.h"

#include <functional>
#include <optional>
#include <vector>

namespace Vornik::QuelmCpu {

// One computation of a handle's queued outputs, run by the thread that called Start.
// The nodes the outputs need and that have no kept result render in the graph's evaluation
// order, one after another on this thread (so parameter functions run here, in node order,
// against the master parameter block), each kernel's rows in parallel on the engine's
// workers. A result leaves memory as soon as its last reader of the computation has it,
// unless it stays for a next computation within the cache's idle limit. Results that left memory are fetched back or computed again when read. Every
// callback is delivered from this thread, one at a time: per rendered node a profiling
// begin/end pair with the node number, its errors, then each output of the node as
// OutputCompleted (after its rows, for an output asked for as rows that a banded render gives
// band by band, never whole: rowsOutput). A large bitmap that one pointwise node alone reads is decoded band by band
// as that node renders its rows (BandedRender), never held whole, and has no events of its own;
// so does a chain of pointwise nodes after it, each alone reading the one before: all but the
// last render their rows band by band as the next asks for them. After a stop nothing more is delivered.
class Scheduler {
public:
    Scheduler(QuelmHandle& handle, std::vector<QueuedOutput> queue);
    [[nodiscard]] QuelmStatus run();
    // The computation QuelmHandle::start runs: a scheduler's run of the queue.
    static QuelmStatus compute(QuelmHandle& handle, std::vector<QueuedOutput> queue);

private:
    class CacheCallbackStore;

    bool stopped() const { return handle_.stopRequested(); }
    void plan();
    // True when the node's result is in memory afterwards (restored or rendered if needed).
    [[nodiscard]] bool ensureResult(uint32_t node);
    void renderNode(uint32_t node);
    // The node's inputs made ready: streamed ones into `streamed`, the others' results rendered
    // or restored and pinned (into `pinned`). False, with the node failed and reported unless
    // stopped, where it cannot render.
    [[nodiscard]] bool gatherInputs(uint32_t node, std::vector<StreamedInput>& streamed, std::vector<uint32_t>& pinned);
    // The queued output the node's bands go to as rows (rowsOutput) where its render gives
    // them in order, a wrapping window reader's input read again for that; none otherwise.
    const QueuedOutput* bandsOutput(uint32_t node, std::vector<StreamedInput>& streamed, bool ownRows);
    // Reports the render's events and error; true where the node gave its result, else the
    // result is forgotten and the node failed.
    [[nodiscard]] bool keepResult(uint32_t node, RenderContext& context, const EngineError& error, bool asRows);
    // Once no node of the computation reads the node's result: its source piece may go back
    // (QuelmHandle::giveBackSourceOf).
    void giveBackIfUnread(uint32_t node);
    EngineError runNodeFunction(uint32_t node, const NodeHeader& header);
    // A node whose one reader renders pointwise at a size large enough for bands gives that
    // reader its rows as they come instead of a whole result (EngineNode::rowsAt), when it can.
    bool streamsIntoReader(uint32_t node);
    // The node's rows rendered band by band from its inputs' rows (BandedRender's
    // bandedRowsOf, or WindowBands' windowRowsOf for a node that reads windows of rows), when
    // every input of it gives its rows as they come; null otherwise.
    std::unique_ptr<NodeRows> bandedRowsOf(uint32_t node);
    // The rows of the one input of a node, from the given row on.
    using InputRows = std::function<std::unique_ptr<NodeRows>(uint32_t input, uint32_t from)>;
    // The rows of a node that reads windows of rows from row `from` on, from its input's rows
    // (`inputRows`), where its parameters give windows in bands and, on a wrapping column whose
    // top rows are asked for, its input gives its rows again; null otherwise.
    std::unique_ptr<NodeRows> windowRowsOf(uint32_t node, uint32_t from, const InputRows& inputRows,
                                           std::function<void(uint32_t node, std::size_t bytes)> passed);
    // The node's window of rows (EngineNode::rowWindow) and the rows of its bands, where its
    // parameters give one that renders in bands.
    std::optional<std::pair<RowWindow, uint32_t>> bandedWindowOf(uint32_t node);
    // Whether the node gives its rows once more (rowsAgain): a file that gives its rows as they
    // come, or a chain of banded nodes from such files.
    bool rowsComeAgain(uint32_t node) const;
    // The node's rows once more from its sources, from row `from` on (rows above it are left
    // unwritten where that saves a render), without giving any piece back: a reading of a
    // chain of its own beside the one that renders.
    std::unique_ptr<NodeRows> rowsAgain(uint32_t node, uint32_t from);
    // Gives back the prefix of a source piece that a banded render has passed.
    std::function<void(uint32_t node, std::size_t bytes)> givesBackPassed();
    // `ownRows`: the node's own rows as they come, handed on to `rowsOut` (passRowsInBands);
    // `place`: where the program keeps the bands handed on, when it does.
    [[nodiscard]] bool renderInArena(uint32_t node, RenderContext& context, std::vector<StreamedInput>& streamed,
                                     NodeRows* ownRows, const BandRows* rowsOut, const BandPlace* place,
                                     EngineError& error);
    // Every alpha of the node's result is known to be opaque before it renders (or it has none).
    bool opaqueAlpha(uint32_t node) const;
    // The queued output that takes the node's result as rows (OutputRows) when it renders in
    // bands: asked for so and the node's one use, whatever is known of its alpha. None otherwise.
    const QueuedOutput* rowsOutput(uint32_t node) const;
    void importImagesFor(uint32_t node);
    void importImage(uint32_t input);
    // The queued outputs of the node not delivered yet.
    void deliverOutputs(uint32_t node);
    void deliver(std::size_t queued);
    // The pixel format the first queued image output of the node delivers it in, if any.
    std::optional<uint8_t> deliveredFormat(uint32_t node) const;
    // Where the node's pixels should lie: as its delivered format says, or for a result one
    // node alone reads, as that node's (which may write its own result over it).
    std::optional<uint8_t> allocationFormat(uint32_t node) const;
    void reportError(const EngineError& error);
    void profile(uint32_t node, uint32_t phase);

    QuelmHandle& handle_;
    QuelmContext& context_;
    std::vector<QueuedOutput> queue_;
    std::unique_ptr<BlockStore> callbackStore_;
    BlockStore* store_ = nullptr;    // null when the program keeps no evicted blocks
    std::vector<bool> needed_;
    std::vector<bool> failed_;
    std::vector<void*> jobOf_;
    std::vector<uint32_t> readerOf_; // a node that reads it in this computation (the one, at one use)
    std::vector<std::unique_ptr<NodeRows>> rowsOf_; // the rows a node gives its reader as it renders
    std::vector<uint32_t> bandRowsOf_; // the rows of the bands those come best in (StreamedInput::bandRows)
    std::vector<bool> imported_;     // per input, during this computation
    std::vector<bool> delivered_;    // per queued output
    std::vector<bool> givenAsRows_;  // per queued output: its rows went to the program as rendered
    QuelmStatus status_ = QuelmStatus_Ok;
};

} // namespace Vornik::QuelmCpu
