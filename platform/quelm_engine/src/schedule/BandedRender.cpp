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

// The rows of each band of a banded render: bandRowsFor's, the last band taking the rows left
// over (no band is shorter than the size rules ask), or those of a streamed input that renders
// in bands of its own (a window reader's), the last band what is left.
class BandHeights
{
public:
    BandHeights(uint32_t band, uint32_t height, const std::vector<StreamedInput>& streamed)
        : band_(band),
          height_(height)
    {
        for (const StreamedInput& input : streamed)
            given_ = std::max(given_, input.bandRows);
    }

    // The rows of the band from row `first`.
    uint32_t from(uint32_t first) const
    {
        if (given_ != 0)
            return std::min(given_, height_ - first);
        return height_ - first == largest() ? largest() : band_;
    }
    uint32_t largest() const { return given_ != 0 ? given_ : band_ + height_ % band_; }

private:
    uint32_t band_;
    uint32_t height_;
    uint32_t given_ = 0;
};

// The band images a banded render reads its streamed inputs into, one set or two taking turns
// (the next band read beside the render of this one), and the render of a band from them. The
// input a kernel may write over (`overwritten`, rows handed on) is read where the program keeps
// the set's band, where it gives a place (`placed`).
class BandInputs
{
public:
    BandInputs(std::vector<StreamedInput>& streamed, const std::function<void(uint32_t, std::size_t)>& passed,
               const PlacedBands& placed, std::optional<std::size_t> overwritten, bool beside)
        : streamed_(streamed),
          passed_(passed),
          placed_(placed),
          overwritten_(overwritten),
          // Inputs whose reads touch nothing of each other's (carried files) are decoded side by
          // side, where there are workers to spare: a blend's two files cost the time of one.
          readsApart_(beside && streamed.size() > 1 &&
                      std::all_of(streamed.begin(), streamed.end(),
                                  [](const StreamedInput& input) { return input.rows->readsAlone(); })),
          readErrors_(streamed.size())
    {
    }

    // Band images of `rows` rows for `sets` sets; an error naming the input it found no memory for.
    EngineError allocate(const EngineNode& node, uint32_t width, uint32_t rows, uint32_t sets)
    {
        for (uint32_t set = 0; set < sets; ++set)
            for (const StreamedInput& input : streamed_) {
                // Each band's read writes every texel of its rows before the node reads them: the
                // pages are first touched by the thread that decodes into them, not cleared here.
                std::optional<NodeImage> image = NodeImage::createUnfilled(width, rows, input.format);
                if (!image)
                    return engineError(
                        QuelmStatus_OutOfMemory,
                        formatText("node %u: no memory for a band of node %u's rows", node.header().index, input.node),
                        {node.header().index, input.node});
                sets_[set].push_back(std::move(*image));
            }
        return {};
    }

    // Band [first, first + rows) of every input into the set's images. Its decode counts within
    // the band's rows of the node's `height` (the inputs read on other threads do not report
    // their rows); errors are taken in the inputs' order, as one read after another meets them.
    EngineError read(uint32_t set, uint32_t first, uint32_t rows, uint32_t height)
    {
        EngineError error;
        runAsRowsOf(first, rows, height, [&] {
            if (readsApart_)
                readSideBySide(set, rows);
            for (std::size_t i = 0; i < streamed_.size() && error.ok(); ++i) {
                if (!readsApart_)
                    readInput(set, i, rows);
                if ((error = readErrors_[i]).ok())
                    passed_(streamed_[i].node, streamed_[i].rows->passed());
            }
        });
        return error;
    }

    // Renders band [first, first + rows) of `node` from the set's images into `output`, or over
    // the band of the input it may write over; `wroteOver` is then that band's rows.
    EngineError render(const EngineNode& node, RenderContext& whole, uint32_t set, NodeImage output, uint32_t first,
                       uint32_t rows, std::optional<NodeImage>& wroteOver)
    {
        std::vector<NodeImage> views;
        views.reserve(streamed_.size());
        std::vector<std::pair<uint32_t, NodeImage*>> inputs;
        for (std::size_t i = 0; i < streamed_.size(); ++i)
            inputs.emplace_back(streamed_[i].node, &views.emplace_back(NodeImage::rowsOf(band(set, i), 0, rows)));
        std::optional<uint32_t> overwritable;
        if (overwritten_)
            overwritable = streamed_[*overwritten_].node;
        BandContext context(whole, std::move(output), first, rows, inputs, nullptr, overwritable);
        EngineError error;
        runAsRowsOf(first, rows, whole.height(), [&] { error = node.render(context); });
        wroteOver.reset();
        if (context.wroteOver())
            wroteOver.emplace(NodeImage::rowsOf(*context.wroteOver(), 0, rows));
        return error;
    }

    EngineError finish()
    {
        for (StreamedInput& input : streamed_)
            if (EngineError error = input.rows->finish(); !error.ok())
                return error;
        return {};
    }

private:
    const NodeImage& band(uint32_t set, std::size_t input) const
    {
        return placed_[set] && input == overwritten_ ? *placed_[set] : sets_[set][input];
    }

    void readInput(uint32_t set, std::size_t i, uint32_t rows)
    {
        NodeImage target = NodeImage::rowsOf(band(set, i), 0, rows);
        readErrors_[i] = streamed_[i].rows->read(target, 0, rows);
    }

    void readSideBySide(uint32_t set, uint32_t rows)
    {
        tbb::task_group group;
        for (std::size_t i = 1; i < streamed_.size(); ++i)
            group.run([&, i] { readInput(set, i, rows); });
        try {
            readInput(set, 0, rows);
        } catch (...) {
            group.wait();
            throw;
        }
        group.wait();
    }

    std::vector<StreamedInput>& streamed_;
    const std::function<void(uint32_t, std::size_t)>& passed_;
    const PlacedBands& placed_;
    std::optional<std::size_t> overwritten_;
    bool readsApart_;
    std::vector<NodeImage> sets_[2];
    std::vector<EngineError> readErrors_;
};

// The streamed input whose band a kernel may write the node's rows over, by index: the first
// of the node's store among them, where the bands are handed on as rows.
std::optional<std::size_t> overwrittenInput(const EngineNode& node, const std::vector<StreamedInput>& streamed,
                                            bool handedOn)
{
    for (std::size_t i = 0; i < streamed.size() && handedOn; ++i)
        if (mayBeWrittenOver(streamed[i], node.header().storage()))
            return i;
    return std::nullopt;
}

EngineError noMemoryForBand(const EngineNode& node, RenderContext& whole)
{
    EngineError error = engineError(QuelmStatus_OutOfMemory,
                                    formatText("node %u: no memory for a band of its rows", node.header().index),
                                    {node.header().index});
    whole.report({true, error});
    return error;
}

} // namespace

std::optional<uint32_t> bandRowsFor(uint32_t width, uint32_t height)
{
    constexpr uint64_t bandTexels = uint64_t(1) << 20;
    const uint64_t rows = (bandTexels + width - 1) / width;
    const auto band = static_cast<uint32_t>(std::min<uint64_t>((rows + 63) / 64 * 64, UINT32_MAX));
    if (height / 2 < band)
        return std::nullopt;
    return band;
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
    const StorageFormat storage = node.header().storage();
    const BandHeights heights(band, height, streamed);
    // Every texel is written by its band: the pages are first touched as the bands come, while
    // the streamed inputs' files go back as they are passed.
    std::optional<NodeImage> bandOutput;
    if (rowsOut && !(bandOutput = NodeImage::createUnfilled(width, heights.largest(), storage)))
        return noMemoryForBand(node, whole);
    NodeImage* output = rowsOut ? &*bandOutput : whole.createUnfilledOutput(storage, error);
    if (!output)
        return error;
    // With workers to spare the next band is decoded while the node renders this one, into a
    // second set of band images; on one worker the one set is decoded again after the render.
    const bool beside = parallelWorkers() > 1;
    // Handed on as rows, a band a kernel wrote over its input's band is handed on from there
    // (the output band's pages are then never touched). Where the program keeps a band's rows,
    // that input is read there for its kernel to write over, or else the node renders there.
    const std::optional<std::size_t> overwritten = overwrittenInput(node, streamed, rowsOut != nullptr);
    PlacedBands placed;
    BandInputs inputs(streamed, passed, placed, overwritten, beside);
    if (error = inputs.allocate(node, width, heights.largest(), beside ? 2 : 1); !error.ok()) {
        whole.report({true, error});
        return error;
    }
    const auto outputBand = [&](uint32_t set) -> const NodeImage& {
        return placed[set] && !overwritten ? *placed[set] : *output;
    };
    std::optional<NodeImage> wroteOver[2];
    BandSteps steps;
    if (rowsOut && place)
        steps.lend = lendingInto(*place, placed, width, storage);
    steps.read = [&](uint32_t set, uint32_t first, uint32_t rows) { return inputs.read(set, first, rows, height); };
    steps.render = [&](uint32_t set, uint32_t first, uint32_t rows) {
        return inputs.render(node, whole, set, NodeImage::rowsOf(outputBand(set), rowsOut ? 0 : first, rows), first,
                             rows, wroteOver[set]);
    };
    if (rowsOut)
        steps.handOn = [&](uint32_t set, uint32_t first, uint32_t rows) {
            return (*rowsOut)(NodeImage::rowsOf(wroteOver[set] ? *wroteOver[set] : outputBand(set), 0, rows), first);
        };
    if (error = walkBands(
            whole, [&](uint32_t first) { return heights.from(first); }, beside, steps);
        !error.ok())
        return error;
    return inputs.finish();
}

EngineError passRowsInBands(const EngineNode& node, RenderContext& whole, NodeRows& rows,
                            const std::function<void(uint32_t node, std::size_t bytes)>& passed,
                            const BandRows& rowsOut, const BandPlace* place)
{
    uint32_t band = 0;
    if (EngineError error = bandsOf(node, whole, band); !error.ok())
        return error;
    const BandHeights heights(band, whole.height(), {});
    const StorageFormat storage = node.header().storage();
    std::optional<NodeImage> image = NodeImage::createUnfilled(whole.width(), heights.largest(), storage);
    if (!image)
        return noMemoryForBand(node, whole);
    PlacedBands placed;
    const auto bandOf = [&](uint32_t count) { return NodeImage::rowsOf(placed[0] ? *placed[0] : *image, 0, count); };
    BandSteps steps;
    if (place)
        steps.lend = lendingInto(*place, placed, whole.width(), storage);
    steps.read = [&](uint32_t, uint32_t first, uint32_t count) {
        NodeImage view = bandOf(count);
        EngineError error;
        runAsRowsOf(first, count, whole.height(), [&] { error = rows.read(view, 0, count); });
        if (error.ok())
            passed(node.header().index, rows.passed());
        return error;
    };
    steps.handOn = [&](uint32_t, uint32_t first, uint32_t count) { return rowsOut(bandOf(count), first); };
    if (EngineError error = walkBands(
            whole, [&](uint32_t first) { return heights.from(first); }, false, steps);
        !error.ok())
        return error;
    return rows.finish();
}

std::unique_ptr<NodeRows> bandedRowsOf(const EngineNode& node, QuelmHandle& handle, std::vector<StreamedInput> inputs,
                                       std::function<void(uint32_t node, std::size_t bytes)> passed, uint32_t from)
{
    return std::make_unique<BandedNodeRows>(node, handle, std::move(inputs), std::move(passed), from);
}

} // namespace Vornik::QuelmCpu
