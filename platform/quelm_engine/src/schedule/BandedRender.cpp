#include "platform/quelm_engine/src/schedule/BandedRender.h"

#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/schedule/ForwardingContext.h"

#include <tbb/task_group.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <optional>

namespace Vornik::QuelmCpu {

namespace {

// The rows per band of a node the scheduler renders in bands; an error where its size has none.
EngineError bandsOf(const EngineNode& node, const NodeRenderContext& whole, uint32_t& band)
{
    const std::optional<uint32_t> rows = bandRowsFor(whole.width(), whole.height());
    if (!rows)
        return engineError(QuelmStatus_Internal,
                           formatText("node %u: its size %u x %u is too small to render in bands",
                                      node.header().index, whole.width(), whole.height()),
                           {node.header().index});
    band = *rows;
    return {};
}

// One band's view of the node's render: the node's full width and the band's rows (from row
// `first` of the node's whole height); the streamed inputs' band images, the rows of the other
// inputs' results, and `output`, the band's rows of the node's result. Parameters are evaluated
// by the whole render's context, at the node's full size; with `kept`, once: a parameter
// evaluated by an earlier band is taken from there. With `overwritable`, a kernel that writes
// each texel over the one it reads (NodeRenderContext::reuseInputAsOutput) writes its rows over
// the band of that streamed input instead (wroteOver): the band's result is then there.
using KeptParameters = std::vector<std::pair<const ParameterRecord*, Value4>>;

class BandContext final : public ForwardingContext {
public:
    BandContext(RenderContext& whole, NodeImage output, uint32_t first, uint32_t rows,
                const std::vector<std::pair<uint32_t, NodeImage*>>& streamed, KeptParameters* kept = nullptr,
                std::optional<uint32_t> overwritable = std::nullopt)
        : ForwardingContext(whole), first_(first), rows_(rows), output_(std::move(output)), streamed_(streamed),
          kept_(kept), overwritable_(overwritable)
    {
    }

    // The streamed band the node wrote its rows over, if it did.
    NodeImage* wroteOver() const { return wroteOver_; }

    uint32_t height() const override { return rows_; }
    const NodeImage* inputImage(uint32_t node) override
    {
        for (const auto& [streamedNode, band] : streamed_)
            if (streamedNode == node)
                return band;
        const NodeImage* image = whole_.inputImage(node);
        if (!image)
            return nullptr;
        return &views_.emplace_back(NodeImage::rowsOf(*image, first_, rows_));
    }
    Value4 evaluate(const ParameterRecord& parameter, const Value4& defaultValue) override
    {
        if (!kept_)
            return whole_.evaluate(parameter, defaultValue);
        for (const auto& [record, value] : *kept_)
            if (record == &parameter)
                return value;
        return kept_->emplace_back(&parameter, whole_.evaluate(parameter, defaultValue)).second;
    }
    NodeImage* createOutput(StorageFormat format, EngineError& error) override
    {
        if (format == output_.format())
            return &output_;
        error = engineError(QuelmStatus_Internal, "a band asked for a result in another format than its node's");
        return nullptr;
    }
    // A band's result is its band of rows, whatever its kernel's rows are.
    NodeImage* createUniformOutput(StorageFormat format, EngineError& error) override
    {
        return createOutput(format, error);
    }
    NodeImage* reuseInputAsOutput(uint32_t node, StorageFormat format) override
    {
        if (wroteOver_ || node != overwritable_ || format != output_.format())
            return nullptr;
        for (const auto& [streamedNode, band] : streamed_)
            if (streamedNode == node && band->format() == format)
                return wroteOver_ = band;
        return nullptr;
    }
    // The band's input is a band of its own, not the result's rows.
    NodeImage* viewOutput(StorageFormat, const uint8_t*) override { return nullptr; }
    // Its inputs' pieces go back through the banded render's `passed`.
    void sourcePassed(std::size_t) override {}

private:
    uint32_t first_;
    uint32_t rows_;
    NodeImage output_;
    const std::vector<std::pair<uint32_t, NodeImage*>>& streamed_;
    KeptParameters* kept_;
    std::optional<uint32_t> overwritable_;
    NodeImage* wroteOver_ = nullptr;
    std::list<NodeImage> views_; // the rows of whole inputs handed out, at stable addresses
};

// Whether a band of the input may take the rows of a node of that format written over it: the
// stores whose kernels may write over their input (NodeRendering's inputAsOutput).
bool mayBeWrittenOver(const StreamedInput& input, StorageFormat format)
{
    return input.format == format && (format == StorageFormat::RGBA8 || format == StorageFormat::Gray16);
}

// A pointwise node's rows rendered a band at a time from bands of its streamed inputs, for a
// reader that takes them as they come: no whole image of the node is ever made. The node's
// parameters are evaluated at its first band and kept, so that later bands, rendered beside
// the reader's render on other workers, run no function on the master parameter block.
class BandedNodeRows final : public NodeRows {
public:
    BandedNodeRows(const EngineNode& node, QuelmHandle& handle, std::vector<StreamedInput> inputs,
                   std::function<void(uint32_t node, std::size_t bytes)> passed, uint32_t from)
        : node_(node), inputs_(std::move(inputs)), passed_(std::move(passed)),
          context_(handle, node.header().index, nullptr), from_(from)
    {
    }

    EngineError read(NodeImage& out, uint32_t firstRow, uint32_t rows) override
    {
        if (bands_.empty() || bands_.front().height() < rows) {
            bands_.clear();
            for (const StreamedInput& input : inputs_) {
                // Written whole by each read: first touched by the thread that reads into it.
                std::optional<NodeImage> image = NodeImage::createUnfilled(out.width(), rows, input.format);
                if (!image)
                    return engineError(QuelmStatus_OutOfMemory,
                                       formatText("node %u: no memory for a band of node %u's rows",
                                                  node_.header().index, input.node),
                                       {node_.header().index, input.node});
                bands_.push_back(std::move(*image));
            }
        }
        // The first input of the node's format is read into the rows asked for, which a kernel
        // that writes each texel over the one it reads renders over; another renders into that
        // input's band image, whose pages are touched only then, and the rows are copied.
        const auto overwritable = std::find_if(inputs_.begin(), inputs_.end(), [&](const StreamedInput& input) {
            return mayBeWrittenOver(input, out.format());
        });
        std::vector<NodeImage> views;
        views.reserve(inputs_.size());
        std::vector<std::pair<uint32_t, NodeImage*>> streamed;
        for (std::size_t i = 0; i < inputs_.size(); ++i) {
            const bool over = inputs_.begin() + std::ptrdiff_t(i) == overwritable;
            NodeImage& band = views.emplace_back(over ? NodeImage::rowsOf(out, firstRow, rows)
                                                      : NodeImage::rowsOf(bands_[i], 0, rows));
            if (EngineError error = inputs_[i].rows->read(band, 0, rows); !error.ok())
                return error;
            passed_(inputs_[i].node, inputs_[i].rows->passed());
            streamed.emplace_back(inputs_[i].node, &band);
        }
        if (read_ + rows <= from_) {
            read_ += rows; // rows not asked for
            return {};
        }
        const std::size_t own = std::size_t(overwritable - inputs_.begin());
        NodeImage output = overwritable == inputs_.end() ? NodeImage::rowsOf(out, firstRow, rows)
                                                         : NodeImage::rowsOf(bands_[own], 0, rows);
        std::optional<uint32_t> over;
        if (overwritable != inputs_.end())
            over = overwritable->node;
        BandContext context(context_, NodeImage::rowsOf(output, 0, rows), read_, rows, streamed, &parameters_, over);
        read_ += rows;
        EngineError error = node_.render(context);
        if (error.ok() && over && !context.wroteOver())
            for (uint32_t row = 0; row < rows; ++row)
                std::memcpy(out.row(firstRow + row), output.row(row), out.rowBytes());
        // What the node's context heard fails the band: a stage has no events of its own.
        for (NodeEvent& event : context_.takeEvents())
            if (error.ok())
                error = std::move(event.error);
        return error;
    }

    EngineError finish() override
    {
        for (StreamedInput& input : inputs_)
            if (EngineError error = input.rows->finish(); !error.ok())
                return error;
        return {};
    }

    // Its inputs' pieces go back as they pass (through `passed`); the node has none of its own.
    std::size_t passed() const override { return 0; }

private:
    const EngineNode& node_;
    std::vector<StreamedInput> inputs_;
    std::function<void(uint32_t node, std::size_t bytes)> passed_;
    RenderContext context_;
    std::vector<NodeImage> bands_;
    uint32_t read_ = 0; // the node's rows given so far
    uint32_t from_;     // the first row asked for
    KeptParameters parameters_;
};

} // namespace

EngineError bandsStopped()
{
    return engineError(QuelmStatus_Stopped, "the banded render was stopped");
}

std::optional<uint32_t> bandRowsFor(uint32_t width, uint32_t height)
{
    constexpr uint64_t bandTexels = uint64_t(1) << 20;
    const uint64_t rows = (bandTexels + width - 1) / width;
    const auto band = static_cast<uint32_t>(std::min<uint64_t>((rows + 63) / 64 * 64, UINT32_MAX));
    if (height / 2 < band)
        return std::nullopt;
    return band;
}

BandSteps::Step lendingInto(const BandPlace& place, PlacedBands& placed, uint32_t width, StorageFormat format)
{
    return [&place, &placed, width, format](uint32_t set, uint32_t first, uint32_t rows) {
        placed[set].reset();
        if (uint8_t* pixels = place(first, rows))
            placed[set] = NodeImage::lent(width, rows, format, pixels);
        return EngineError{};
    };
}

EngineError renderBandsReadingAhead(const NodeRenderContext& whole,
                                    const std::function<uint32_t(uint32_t first)>& rowsFrom, bool beside,
                                    const BandSteps& steps)
{
    const uint32_t height = whole.height();
    uint32_t first = 0;
    uint32_t rows = rowsFrom(0);
    uint32_t set = 0;
    const auto lendAndRead = [&](uint32_t set, uint32_t first, uint32_t rows) {
        EngineError error = steps.lend ? steps.lend(set, first, rows) : EngineError{};
        return error.ok() ? steps.read(set, first, rows) : error;
    };
    if (EngineError error = lendAndRead(0, 0, rows); !error.ok())
        return error;
    while (!whole.stopRequested()) {
        const uint32_t next = first + rows;
        const uint32_t nextRows = next < height ? rowsFrom(next) : 0;
        const uint32_t nextSet = beside ? 1 - set : set;
        EngineError error;
        EngineError readNext;
        bool handedOn = false;
        if (nextRows != 0 && beside) {
            if (steps.lend && !(readNext = steps.lend(nextSet, next, nextRows)).ok())
                return readNext;
            // The read here, the render on a worker: a pointwise node's render ends well before
            // the next band's decode, and a thread waiting for a task that runs elsewhere spins
            // (the 2048 x 2048 levels spent 1.8 ms of its three CPUs so), where the waiting
            // thread of a render still running takes part of it.
            tbb::task_group group;
            group.run([&] { error = steps.render(set, first, rows); });
            try {
                readNext = steps.read(nextSet, next, nextRows);
            } catch (...) {
                group.wait();
                throw;
            }
            group.wait();
        } else {
            // The next read goes into this band's images (a kernel may have written its rows
            // over its input's): this band is handed on first.
            error = steps.render(set, first, rows);
            if (error.ok() && steps.handOn)
                error = steps.handOn(set, first, rows);
            handedOn = true;
            if (error.ok() && nextRows != 0)
                readNext = lendAndRead(nextSet, next, nextRows);
        }
        if (error.ok() && steps.handOn && !handedOn)
            error = steps.handOn(set, first, rows);
        if (!error.ok())
            return error;
        if (!readNext.ok())
            return readNext;
        if (nextRows == 0)
            return {};
        first = next, rows = nextRows, set = nextSet;
    }
    return bandsStopped();
}

EngineError renderInBands(const EngineNode& node, RenderContext& whole, std::vector<StreamedInput>& streamed,
                          const std::function<void(uint32_t node, std::size_t bytes)>& passed, const BandRows* rowsOut,
                          const BandPlace* place)
{
    uint32_t band = 0;
    EngineError error = bandsOf(node, whole, band);
    if (!error.ok())
        return error;
    const uint32_t width = whole.width();
    const uint32_t height = whole.height();
    // The last band takes the rows left over: no band is shorter than the size rules ask. An
    // input that renders in bands of its own (a window reader's) gives its rows in those.
    uint32_t given = 0;
    for (const StreamedInput& input : streamed)
        given = std::max(given, input.bandRows);
    const uint32_t lastBand = given != 0 ? given : band + height % band; // the largest band
    const auto rowsFrom = [&](uint32_t first) {
        if (given != 0)
            return std::min(given, height - first);
        return height - first == lastBand ? lastBand : band;
    };
    // Every texel is written by its band: the pages are first touched as the bands come, while
    // the streamed inputs' files go back as they are passed.
    std::optional<NodeImage> bandOutput;
    if (rowsOut)
        bandOutput = NodeImage::createUnfilled(width, lastBand, node.header().storage());
    NodeImage* output = rowsOut ? (bandOutput ? &*bandOutput : nullptr)
                                : whole.createUnfilledOutput(node.header().storage(), error);
    if (!output) {
        if (rowsOut) {
            error = engineError(QuelmStatus_OutOfMemory,
                                formatText("node %u: no memory for a band of its rows", node.header().index),
                                {node.header().index});
            whole.report({true, error});
        }
        return error;
    }
    // With workers to spare the next band is decoded while the node renders this one, into a
    // second set of band images; on one worker the one set is decoded again after the render.
    const bool beside = parallelWorkers() > 1;
    std::vector<NodeImage> sets[2];
    for (uint32_t set = 0; set < (beside ? 2u : 1u); ++set)
        for (const StreamedInput& input : streamed) {
            // Each band's read writes every texel of its rows before the node reads them: the
            // pages are first touched by the thread that decodes into them, not cleared here.
            std::optional<NodeImage> image = NodeImage::createUnfilled(width, lastBand, input.format);
            if (!image) {
                error = engineError(QuelmStatus_OutOfMemory,
                                    formatText("node %u: no memory for a band of node %u's rows", node.header().index,
                                               input.node),
                                    {node.header().index, input.node});
                whole.report({true, error});
                return error;
            }
            sets[set].push_back(std::move(*image));
        }
    // Handed on as rows, a band a kernel wrote over its input's band is handed on from there
    // (the output band's pages are then never touched).
    std::optional<uint32_t> overwritable;
    std::size_t overwritten = 0; // its index among the streamed inputs
    for (std::size_t i = 0; i < streamed.size(); ++i)
        if (rowsOut && !overwritable && mayBeWrittenOver(streamed[i], node.header().storage()))
            overwritable = streamed[i].node, overwritten = i;
    // Where the program keeps a band's rows: that input is read there for its kernel to write
    // over, or else the node renders there. Its band images are then left untouched.
    PlacedBands placed;
    const auto bandImage = [&](uint32_t set, std::size_t input) -> const NodeImage& {
        return placed[set] && overwritable && input == overwritten ? *placed[set] : sets[set][input];
    };
    const auto outputBand = [&](uint32_t set) -> const NodeImage& {
        return placed[set] && !overwritable ? *placed[set] : *output;
    };
    // Inputs whose reads touch nothing of each other's (carried files) are decoded side by side,
    // where there are workers to spare: a blend's two files cost the time of one. Their errors
    // are taken in the inputs' order, as one read after another would meet them.
    const bool readsApart = beside && streamed.size() > 1 &&
                            std::all_of(streamed.begin(), streamed.end(),
                                        [](const StreamedInput& input) { return input.rows->readsAlone(); });
    std::vector<EngineError> readErrors(streamed.size());
    const auto readInput = [&](uint32_t set, std::size_t i, uint32_t rows) {
        NodeImage band = NodeImage::rowsOf(bandImage(set, i), 0, rows);
        readErrors[i] = streamed[i].rows->read(band, 0, rows);
    };
    // A band's decode counts within the band's rows too (the inputs read on other threads do
    // not report their rows).
    const auto readBand = [&](uint32_t set, uint32_t first, uint32_t rows) {
        EngineError error;
        runAsRowsOf(first, rows, height, [&] {
            if (!readsApart) {
                for (std::size_t i = 0; i < streamed.size() && error.ok(); ++i) {
                    readInput(set, i, rows);
                    if ((error = readErrors[i]).ok())
                        passed(streamed[i].node, streamed[i].rows->passed());
                }
                return;
            }
            tbb::task_group group;
            for (std::size_t i = 1; i < streamed.size(); ++i)
                group.run([&, i] { readInput(set, i, rows); });
            try {
                readInput(set, 0, rows);
            } catch (...) {
                group.wait();
                throw;
            }
            group.wait();
            for (std::size_t i = 0; i < streamed.size() && error.ok(); ++i)
                if ((error = readErrors[i]).ok())
                    passed(streamed[i].node, streamed[i].rows->passed());
        });
        return error;
    };
    BandSteps steps;
    if (rowsOut && place)
        steps.lend = lendingInto(*place, placed, width, node.header().storage());
    steps.read = [&](uint32_t set, uint32_t first, uint32_t rows) { return readBand(set, first, rows); };
    std::optional<NodeImage> wroteOver[2];
    steps.render = [&](uint32_t set, uint32_t first, uint32_t rows) {
        std::vector<NodeImage> views;
        views.reserve(streamed.size());
        std::vector<std::pair<uint32_t, NodeImage*>> inputs;
        for (std::size_t i = 0; i < streamed.size(); ++i)
            inputs.emplace_back(streamed[i].node, &views.emplace_back(NodeImage::rowsOf(bandImage(set, i), 0, rows)));
        BandContext context(whole, NodeImage::rowsOf(outputBand(set), rowsOut ? 0 : first, rows), first, rows, inputs,
                            nullptr, overwritable);
        EngineError error;
        runAsRowsOf(first, rows, height, [&] { error = node.render(context); });
        wroteOver[set].reset();
        if (context.wroteOver())
            wroteOver[set].emplace(NodeImage::rowsOf(*context.wroteOver(), 0, rows));
        return error;
    };
    if (rowsOut)
        steps.handOn = [&](uint32_t set, uint32_t first, uint32_t rows) {
            return (*rowsOut)(NodeImage::rowsOf(wroteOver[set] ? *wroteOver[set] : outputBand(set), 0, rows), first);
        };
    if (error = renderBandsReadingAhead(whole, rowsFrom, beside, steps); !error.ok())
        return error;
    for (StreamedInput& input : streamed)
        if (error = input.rows->finish(); !error.ok())
            return error;
    return {};
}

EngineError passRowsInBands(const EngineNode& node, RenderContext& whole, NodeRows& rows,
                            const std::function<void(uint32_t node, std::size_t bytes)>& passed,
                            const BandRows& rowsOut, const BandPlace* place)
{
    const uint32_t index = node.header().index;
    const uint32_t height = whole.height();
    uint32_t band = 0;
    if (EngineError error = bandsOf(node, whole, band); !error.ok())
        return error;
    const uint32_t lastBand = band + height % band;
    std::optional<NodeImage> image = NodeImage::createUnfilled(whole.width(), lastBand, node.header().storage());
    if (!image) {
        EngineError error = engineError(QuelmStatus_OutOfMemory,
                                        formatText("node %u: no memory for a band of its rows", index), {index});
        whole.report({true, error});
        return error;
    }
    for (uint32_t first = 0; first < height && !whole.stopRequested();) {
        const uint32_t count = height - first == lastBand ? lastBand : band;
        std::optional<NodeImage> placed;
        if (uint8_t* pixels = place ? (*place)(first, count) : nullptr)
            placed = NodeImage::lent(whole.width(), count, node.header().storage(), pixels);
        NodeImage view = NodeImage::rowsOf(placed ? *placed : *image, 0, count);
        EngineError error;
        runAsRowsOf(first, count, height, [&] { error = rows.read(view, 0, count); });
        if (!error.ok())
            return error;
        passed(index, rows.passed());
        if (error = rowsOut(view, first); !error.ok())
            return error;
        first += count;
    }
    return whole.stopRequested() ? bandsStopped() : rows.finish();
}

std::unique_ptr<NodeRows> bandedRowsOf(const EngineNode& node, QuelmHandle& handle, std::vector<StreamedInput> inputs,
                                       std::function<void(uint32_t node, std::size_t bytes)> passed, uint32_t from)
{
    return std::make_unique<BandedNodeRows>(node, handle, std::move(inputs), std::move(passed), from);
}

} // namespace Vornik::QuelmCpu
