#include "platform/quelm_engine/src/schedule/WindowBands.h"

#include "platform/quelm_engine/src/kernels/RowLoop.h"
#include "platform/quelm_engine/src/schedule/ForwardingContext.h"

#include <algorithm>
#include <cstring>

namespace Vornik::QuelmCpu {

namespace {

// The whole render's context, the streamed input given as the image its rows were read into;
// with `own`, the result goes into an image of the render's own instead of the computation's
// (for a result handed out as rows).
class WholeInputContext final : public ForwardingContext {
public:
    WholeInputContext(RenderContext& whole, uint32_t input, const NodeImage& image, std::optional<NodeImage>* own)
        : ForwardingContext(whole), input_(input), image_(image), own_(own)
    {
    }

    const NodeImage* inputImage(uint32_t node) override { return node == input_ ? &image_ : whole_.inputImage(node); }
    NodeImage* createOutput(StorageFormat format, EngineError& error) override
    {
        if (!own_)
            return whole_.createOutput(format, error);
        if (!(*own_ = NodeImage::create(width(), height(), format))) {
            error = engineError(QuelmStatus_OutOfMemory, "no memory for the rows of a result given as rows");
            whole_.report({true, error});
            return nullptr;
        }
        return &**own_;
    }
    NodeImage* createUniformOutput(StorageFormat format, EngineError& error) override
    {
        return own_ ? createOutput(format, error) : whole_.createUniformOutput(format, error);
    }
    NodeImage* viewOutput(StorageFormat format, const uint8_t* pixels) override
    {
        return own_ ? nullptr : whole_.viewOutput(format, pixels);
    }

private:
    uint32_t input_;
    const NodeImage& image_;
    std::optional<NodeImage>* own_;
};

// A result of the render's own handed out as rows, in the bands of a pointwise node's.
EngineError handOutRows(const NodeImage& result, const BandRows& rowsOut)
{
    const uint32_t height = result.height();
    const uint32_t band = bandRowsFor(result.width(), height).value_or(height);
    const uint32_t lastBand = band + height % band;
    for (uint32_t first = 0; first < height;) {
        const uint32_t rows = height - first == lastBand ? lastBand : band;
        if (EngineError error = rowsOut(NodeImage::rowsOf(result, first, rows), first); !error.ok())
            return error;
        first += rows;
    }
    return {};
}

EngineError noMemoryForRows(const EngineNode& node, RenderContext& whole, uint32_t input)
{
    EngineError error = engineError(QuelmStatus_OutOfMemory,
                                    formatText("node %u: no memory for a band of node %u's rows", node.header().index,
                                               input),
                                    {node.header().index, input});
    whole.report({true, error});
    return error;
}

EngineError renderFromWholeInput(const EngineNode& node, RenderContext& whole, StreamedInput& input,
                                 const std::function<void(uint32_t, std::size_t)>& passed, const BandRows* rowsOut)
{
    const uint32_t height = whole.height();
    std::optional<NodeImage> image = NodeImage::createUnfilled(whole.width(), height, input.format);
    if (!image)
        return noMemoryForRows(node, whole, input.node);
    EngineError error;
    runAsRowsOf(0, height, height, [&] { error = input.rows->read(*image, 0, height); });
    if (error.ok())
        passed(input.node, input.rows->passed());
    if (error.ok())
        error = input.rows->finish();
    if (!error.ok())
        return error;
    std::optional<NodeImage> own;
    WholeInputContext context(whole, input.node, *image, rowsOut ? &own : nullptr);
    if (error = node.render(context); !error.ok() || !rowsOut)
        return error;
    if (whole.stopRequested())
        return bandsStopped();
    image.reset(); // its rows are read
    if (!own)
        return engineError(QuelmStatus_Internal, formatText("node %u gave no result", node.header().index),
                           {node.header().index});
    return handOutRows(*own, *rowsOut);
}

void copyRow(const NodeImage& from, uint32_t fromRow, NodeImage& to, uint32_t toRow)
{
    std::memcpy(to.row(toRow), from.row(fromRow), to.rowBytes());
}

// The windows of one banded render: row j of a band's window is input row first - radius + j.
class BandWindows {
public:
    BandWindows(StreamedInput& input, uint32_t height, uint32_t radius, bool wrap,
                const std::function<void(uint32_t, std::size_t)>& passed)
        : input_(input), height_(height), radius_(radius), wrap_(wrap), passed_(passed)
    {
    }

    // A wrapping column keeps its first rows for the last band's window: radius rows, and 2
    // radius where the result's top window is made from them at the end (`keepsTopWindow`:
    // the input's last rows were not read first).
    bool allocate(uint32_t width, uint32_t bandRows, bool twoSets, bool keepsTopWindow)
    {
        for (uint32_t set = 0; set < (twoSets ? 2u : 1u); ++set) {
            std::optional<NodeImage> image = NodeImage::createUnfilled(width, bandRows + 2 * radius_, input_.format);
            if (!image)
                return false;
            sets_.push_back(std::move(*image));
        }
        headRows_ = keepsTopWindow ? 2 * radius_ : radius_;
        if (wrap_ && !(head_ = NodeImage::createUnfilled(width, headRows_, input_.format)))
            return false;
        return true;
    }

    NodeImage& set(uint32_t index) { return sets_[index]; }

    // The input's last radius rows from a reading of its own (`again`), read through in bands
    // of `bandRows` rows into the first set: a wrapping column's first band then holds its
    // window whole. With `sumAhead` (RowWindow) every row is read and given to it, band by band;
    // in a render's `context` with both sets, the next band is read beside the sums of this one.
    EngineError readTail(const std::function<std::unique_ptr<NodeRows>(uint32_t from)>& rowsAgain, uint32_t bandRows,
                         const std::function<void(const NodeImage& rows)>& sumAhead,
                         const NodeRenderContext* context = nullptr)
    {
        const std::unique_ptr<NodeRows> rows = rowsAgain ? rowsAgain(sumAhead ? 0 : height_ - radius_) : nullptr;
        if (!rows)
            return engineError(QuelmStatus_Internal,
                               formatText("node %u does not give its rows again", input_.node), {input_.node});
        NodeRows& again = *rows;
        if (!(tail_ = NodeImage::createUnfilled(sets_[0].width(), radius_, input_.format)))
            return engineError(QuelmStatus_OutOfMemory, "no memory for the last rows of a wrapping column");
        BandSteps steps;
        steps.read = [&](uint32_t set, uint32_t first, uint32_t rows) {
            NodeImage target = NodeImage::rowsOf(sets_[set], 0, rows);
            if (EngineError error = again.read(target, 0, rows); !error.ok())
                return error;
            // The rows of this band among the last radius.
            for (uint32_t row = std::max(first, height_ - radius_); row < first + rows; ++row)
                copyRow(sets_[set], row - first, *tail_, row - (height_ - radius_));
            return EngineError{};
        };
        steps.render = [&](uint32_t set, uint32_t, uint32_t rows) {
            if (sumAhead)
                sumAhead(NodeImage::rowsOf(sets_[set], 0, rows));
            return EngineError{};
        };
        const auto rowsFrom = [&](uint32_t first) { return std::min(bandRows, height_ - first); };
        if (context) {
            if (EngineError error = walkBands(*context, rowsFrom, sumAhead && sets_.size() > 1, steps); !error.ok())
                return error;
        } else {
            for (uint32_t first = 0; first < height_; first += rowsFrom(first))
                for (const BandSteps::Step& step : {steps.read, steps.render})
                    if (EngineError error = step(0, first, rowsFrom(first)); !error.ok())
                        return error;
        }
        return again.finish();
    }

    // The window of the band of `rows` rows from `first` into set `index`: the rows it shares
    // with the band before (`previous`, of `previousRows` rows) copied, the others read or,
    // past the column's ends, taken round it or repeated. Above a wrapping column's top: its
    // last rows where they were read first (readTail), else nothing: the first rows of the
    // result are then rendered from their own window at the end.
    EngineError fill(uint32_t index, const NodeImage* previous, uint32_t previousRows, uint32_t first, uint32_t rows)
    {
        NodeImage& window = sets_[index];
        const uint32_t r = radius_;
        uint32_t readFrom = 0; // the input row the read starts at, at window row readFrom + r - first
        if (previous) {
            for (uint32_t j = 0; j < 2 * r; ++j)
                copyRow(*previous, previousRows + j, window, j);
            readFrom = first + r;
        }
        const uint32_t readTo = std::min(height_, first + rows + r);
        NodeImage target = NodeImage::rowsOf(window, readFrom + r - first, readTo - readFrom);
        if (EngineError error = input_.rows->read(target, 0, readTo - readFrom); !error.ok())
            return error;
        passed_(input_.node, input_.rows->passed());
        if (first == 0) {
            for (uint32_t j = 0; j < r && !wrap_; ++j)
                copyRow(window, r, window, j);
            for (uint32_t j = 0; j < r && tail_; ++j)
                copyRow(*tail_, j, window, j);
            for (uint32_t j = 0; j < headRows_ && wrap_; ++j)
                copyRow(window, r + j, *head_, j);
        }
        for (uint32_t row = readTo; row < first + rows + r; ++row) {
            if (wrap_)
                copyRow(*head_, row - height_, window, row + r - first);
            else
                copyRow(window, height_ - 1 + r - first, window, row + r - first);
        }
        return {};
    }

    // The window of the result's first rows on a wrapping column, from the last band's (of
    // `lastRows` rows): the input's last radius rows, then its first 2 radius rows (kept where
    // the last rows were not read first).
    std::optional<NodeImage> topWindow(uint32_t index, uint32_t lastRows) const
    {
        const uint32_t r = radius_;
        std::optional<NodeImage> window = NodeImage::createUnfilled(sets_[index].width(), 3 * r, input_.format);
        if (!window)
            return std::nullopt;
        for (uint32_t j = 0; j < r; ++j)
            copyRow(sets_[index], lastRows + j, *window, j);
        for (uint32_t j = 0; j < 2 * r; ++j)
            copyRow(*head_, j, *window, r + j);
        return window;
    }

private:
    StreamedInput& input_;
    uint32_t height_;
    uint32_t radius_;
    bool wrap_;
    const std::function<void(uint32_t, std::size_t)>& passed_;
    std::vector<NodeImage> sets_;
    std::optional<NodeImage> head_; // a wrapping column's first headRows_ rows
    uint32_t headRows_ = 0;
    std::optional<NodeImage> tail_; // its last radius rows, where they were read first
};

// The rows of a node that reads windows of rows, for a reader that takes them as they come:
// rendered a band at a time from the windows of its input's rows, straight into the rows asked
// for where a read asks for a band's rows or more, else into a band of its own that the reads
// take their rows from.
class WindowNodeRows final : public NodeRows {
public:
    WindowNodeRows(RowWindow reach, uint32_t band, uint32_t width, uint32_t height, StreamedInput input,
                   std::function<void(uint32_t, std::size_t)> passed, uint32_t from)
        : reach_(std::move(reach)), band_(band), width_(width), height_(height), from_(from), input_(std::move(input)),
          passed_(std::move(passed)), windows_(input_, height, reach_.radius, reach_.wrap, passed_)
    {
    }

    EngineError read(NodeImage& out, uint32_t firstRow, uint32_t rows) override
    {
        while (rows != 0) {
            if (given_ == rendered_) {
                const uint32_t count = std::min(band_, height_ - rendered_);
                if (count == 0)
                    return engineError(QuelmStatus_Internal, "rows were asked for past a node's height");
                const bool direct = rows >= count;
                if (!direct && !own_ && !(own_ = NodeImage::createUnfilled(width_, band_, input_.format)))
                    return noMemory();
                NodeImage target = direct ? NodeImage::rowsOf(out, firstRow, count) : NodeImage::rowsOf(*own_, 0, count);
                if (EngineError error = renderBand(rendered_, count, target); !error.ok())
                    return error;
                ownFirst_ = rendered_;
                rendered_ += count;
                if (direct) {
                    given_ = rendered_, firstRow += count, rows -= count;
                    continue;
                }
            }
            const uint32_t take = std::min(rows, rendered_ - given_);
            for (uint32_t j = 0; j < take; ++j)
                copyRow(*own_, given_ - ownFirst_ + j, out, firstRow + j);
            given_ += take, firstRow += take, rows -= take;
        }
        return {};
    }

    EngineError finish() override { return input_.rows->finish(); }

    // Its input's pieces go back as they pass (through `passed`); the node has none of its own.
    std::size_t passed() const override { return 0; }

private:
    EngineError noMemory() const
    {
        return engineError(QuelmStatus_OutOfMemory,
                           formatText("no memory for a band of the windows of node %u's rows", input_.node),
                           {input_.node});
    }

    // The band of `count` rows from `first` into `target`; a band above `from` is only read.
    EngineError renderBand(uint32_t first, uint32_t count, NodeImage& target)
    {
        const uint32_t r = reach_.radius;
        // Rows above the radius are asked for: a wrapping column's first window then takes the
        // input's last rows, read through first.
        const bool tailFirst = reach_.wrap && from_ < r;
        if (first == 0 && !windows_.allocate(width_, band_, false, false))
            return noMemory();
        if (first == 0 && tailFirst)
            if (EngineError error = windows_.readTail(input_.again, band_, reach_.sumAhead); !error.ok())
                return error;
        if (EngineError error = windows_.fill(0, first == 0 ? nullptr : &windows_.set(0), previousRows_, first, count);
            !error.ok())
            return error;
        previousRows_ = count;
        if (first + count <= from_)
            return {};
        // Without the input's last rows the first radius rows, not asked for, are left unwritten.
        const uint32_t skip = first == 0 && reach_.wrap && !tailFirst ? r : 0;
        const NodeImage window = NodeImage::rowsOf(windows_.set(0), skip, count - skip + 2 * r);
        NodeImage rows = NodeImage::rowsOf(target, skip, count - skip);
        reach_.render(window, rows, first + skip);
        return {};
    }

    RowWindow reach_;
    uint32_t band_;
    uint32_t width_;
    uint32_t height_;
    uint32_t from_;
    StreamedInput input_;
    std::function<void(uint32_t, std::size_t)> passed_;
    BandWindows windows_;
    std::optional<NodeImage> own_; // a band rendered for reads of fewer rows
    uint32_t ownFirst_ = 0;        // the first row of the band last rendered
    uint32_t rendered_ = 0;        // the rows rendered so far
    uint32_t given_ = 0;           // the rows given so far
    uint32_t previousRows_ = 0;    // the rows of the band before, whose window the next carries on
};

// The most rows of 8-bit colour that the windows of a band take on one CPU (windowBandRowsFor).
constexpr uint64_t oneCpuWindowBytes = uint64_t(32) << 20;

} // namespace

std::optional<uint32_t> windowBandRowsFor(uint32_t width, uint32_t height, uint32_t radius, bool beside)
{
    const std::optional<uint32_t> least = bandRowsFor(width, height);
    // Every row of an 8-bit colour window on 64 bytes, as a band's views ask.
    if (!least || width % 16 != 0)
        return std::nullopt;
    const uint64_t windowRows = 2 * uint64_t(radius) + 1;
    // A band reads the 2 radius rows it shares with the band before again: four windows a band
    // where the column has room for two such bands (at 8192² and radius 32 the user time of
    // sixteen, whose windows held 54 MB more). Read beside the render, its windows and its
    // reader's bands are held twice: one window a band (at 8192² and radius 32, 128 rows
    // where four windows give 328, the blur's peak on three CPUs 139 MB against 165, for a
    // fifth more of its kernel's time).
    // Wide windows take fewer, as many as oneCpuWindowBytes of rows hold (at 8192² and radius
    // 256 one, 576 rows where four give 2112: a peak of 143 MB against 278, libvips' 75, for
    // 1.61-1.73 s of user time against 1.45-1.90 s; two windows gave 180 MB at 1.48 s).
    const uint64_t windows =
        beside ? 1 : std::clamp<uint64_t>(oneCpuWindowBytes / (windowRows * width * 4), 1, 4);
    uint64_t bands = height / std::max<uint64_t>(*least, (windows * windowRows + 63) / 64 * 64);
    if (bands < 2)
        bands = height / *least;
    if (bands < 2)
        return std::nullopt;
    // The rows shared out evenly; the last band, no longer than the others, still holds a
    // window and reads rows enough for the point kernels' size rules (2^16 texels) past it.
    const auto band = static_cast<uint32_t>((height + bands - 1) / bands);
    const uint64_t last = height - (bands - 1) * band;
    if (last < windowRows || (last - radius) * width < (uint64_t(1) << 16))
        return std::nullopt;
    return band;
}

EngineError renderWindowInBands(const EngineNode& node, RenderContext& whole, std::vector<StreamedInput>& streamed,
                                const std::function<void(uint32_t node, std::size_t bytes)>& passed,
                                const BandRows* rowsOut, const BandPlace* place)
{
    StreamedInput& input = streamed.front();
    const uint32_t width = whole.width();
    const uint32_t height = whole.height();
    const std::optional<RowWindow> reach = node.rowWindow(whole);
    const std::optional<uint32_t> band =
        reach ? windowBandRowsFor(width, height, reach->radius, parallelWorkers() > 1) : std::nullopt;
    if (!band)
        return renderFromWholeInput(node, whole, input, passed, rowsOut);
    const uint32_t r = reach->radius;
    const bool wrap = reach->wrap;
    const auto rowsFrom = [&](uint32_t first) { return std::min(*band, height - first); };
    EngineError error;
    // A wrapping column's first rows need the input's last: asked for in order, they are read
    // first from a reading of the input's rows of their own.
    if (rowsOut && wrap && !input.again)
        return engineError(QuelmStatus_Internal,
                           formatText("node %u: its rows were asked for in order, but its windows wrap",
                                      node.header().index),
                           {node.header().index});
    // Every texel is written by its band: the pages are first touched as the bands come. Asked
    // for as rows, each band goes out from one band image when it is done.
    const bool bandsOut = rowsOut != nullptr;
    std::optional<NodeImage> own;
    if (bandsOut && !(own = NodeImage::createUnfilled(width, *band, node.header().storage())))
        return noMemoryForRows(node, whole, node.header().index);
    NodeImage* output = own ? &*own : whole.createUnfilledOutput(node.header().storage(), error);
    if (!output)
        return error;
    // With workers to spare the next band's rows are read while the node renders this one.
    const bool beside = parallelWorkers() > 1;
    BandWindows windows(input, height, r, wrap, passed);
    const bool tailFirst = wrap && rowsOut;
    if (!windows.allocate(width, *band, beside, wrap && !tailFirst))
        return noMemoryForRows(node, whole, input.node);
    if (tailFirst) {
        EngineError error;
        runAsRowsOf(0, rowsFrom(0), height,
                    [&] { error = windows.readTail(input.again, *band, reach->sumAhead, &whole); });
        if (!error.ok())
            return error;
    }
    // The band before the one a read makes ready: its set and rows, which the read carries over.
    uint32_t previousSet = 0;
    uint32_t previousRows = 0;
    BandSteps steps;
    // A band rendered where the program keeps its rows; its own band image then stays untouched.
    PlacedBands placed;
    if (bandsOut && place)
        steps.lend = lendingInto(*place, placed, width, node.header().storage());
    const auto outputBand = [&](uint32_t set) -> const NodeImage& { return placed[set] ? *placed[set] : *output; };
    steps.read = [&](uint32_t set, uint32_t first, uint32_t rows) {
        EngineError error;
        runAsRowsOf(first, rows, height, [&] {
            error = windows.fill(set, first == 0 ? nullptr : &windows.set(previousSet), previousRows, first, rows);
        });
        previousSet = set, previousRows = rows;
        return error;
    };
    // The band's rows; the first band of a wrapping column leaves its first radius rows.
    steps.render = [&](uint32_t set, uint32_t first, uint32_t rows) {
        const uint32_t skip = first == 0 && wrap && !tailFirst ? r : 0;
        const NodeImage window = NodeImage::rowsOf(windows.set(set), skip, rows - skip + 2 * r);
        NodeImage target = NodeImage::rowsOf(outputBand(set), (bandsOut ? 0 : first) + skip, rows - skip);
        runAsRowsOf(first, rows, height, [&] { reach->render(window, target, first + skip); });
        return EngineError{};
    };
    if (bandsOut)
        steps.handOn = [&](uint32_t set, uint32_t first, uint32_t rows) {
            return (*rowsOut)(NodeImage::rowsOf(outputBand(set), 0, rows), first);
        };
    if (error = walkBands(whole, rowsFrom, beside, steps); !error.ok())
        return error;
    if (wrap && !tailFirst) {
        std::optional<NodeImage> top = windows.topWindow(previousSet, previousRows);
        if (!top)
            return noMemoryForRows(node, whole, input.node);
        NodeImage target = NodeImage::rowsOf(*output, 0, r);
        runAsRowsOf(0, r, height, [&] { reach->render(*top, target, 0); });
    }
    return input.rows->finish();
}

std::unique_ptr<NodeRows> windowRowsOf(RowWindow reach, uint32_t bandRows, uint32_t width, uint32_t height,
                                       StreamedInput input, std::function<void(uint32_t, std::size_t)> passed,
                                       uint32_t from)
{
    return std::make_unique<WindowNodeRows>(std::move(reach), bandRows, width, height, std::move(input),
                                            std::move(passed), from);
}

} // namespace Vornik::QuelmCpu
