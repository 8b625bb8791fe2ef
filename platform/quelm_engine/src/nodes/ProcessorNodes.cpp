// Pixel and value processors (kinds 40/41): a function of the graph's code run once per
// pixel or once per node. Record after the header: the common tail (function with flags A
// bit 4), the processor's function, with flags A bit 0 a u32 count and that many node
// references (the sampled inputs in sampler order), with flags A bit 1 the function that
// carries the node's seed. Flags A bits 2-3: depth; flags B bits 5-7: 0 for a pixel
// processor, else the value processor's component count (1 to 4).
#include "platform/quelm_engine/src/image/TiledView.h"
#include "platform/quelm_engine/src/kernels/PixelProcessor.h"
#include "platform/quelm_engine/src/nodes/NodeParsers.h"
#include "platform/quelm_engine/src/nodes/NodeRenderContext.h"
#include "platform/quelm_engine/src/nodes/NodeRendering.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

struct ProcessorRecord {
    NodeHeader header;
    FunctionRef function;
    std::vector<uint32_t> samplerNodes;
    bool hasSeedFunction = false;
    FunctionRef seedFunction;
};

// The node's seed: what its seed function gives from the inherited seed 0, run on a copy of
// the master block (it is a constant function; only its seed segment matters).
EngineError nodeSeed(NodeRenderContext& context, const ProcessorRecord& record, uint32_t& seed)
{
    seed = 0;
    if (!record.hasSeedFunction)
        return {};
    const uint32_t* master = context.parameterBlock();
    const uint32_t words = context.functions().parameterWords();
    std::vector<uint32_t> copy(words + 4, 0); // slack for 16-byte loads at the end
    std::copy_n(master, words, copy.begin());
    FunctionResult result;
    const EngineError error =
        context.functions().call(record.seedFunction, FunctionPurpose::Processor, copy.data(), {}, 0, result);
    seed = result.seed;
    return error;
}

// The sampled inputs as tiled views at their own sizes, tiling (the program form of a
// function has no per-sample clamp flag, so both forms are given tiling views).
struct SamplerViews {
    std::vector<TiledView> views;
    std::vector<const TiledView*> pointers;

    FunctionSamplers samplers() const { return {pointers.data(), static_cast<uint32_t>(pointers.size())}; }
};

EngineError samplerViews(NodeRenderContext& context, const ProcessorRecord& record, SamplerViews& out)
{
    const uint32_t index = record.header.index;
    out.views.reserve(record.samplerNodes.size());
    for (const uint32_t node : record.samplerNodes) {
        const NodeImage* image = context.inputImage(node);
        if (!image)
            return engineError(QuelmStatus_NotComputed,
                               formatText("node %u: its sampled input node %u has no image", index, node), {index, node});
        std::string why;
        std::optional<TiledView> view = TiledView::create(*image, false, why);
        if (!view)
            return engineError(QuelmStatus_Internal, formatText("node %u: ", index) + why, {index});
        out.views.push_back(std::move(*view));
    }
    for (const TiledView& view : out.views)
        out.pointers.push_back(&view);
    return {};
}

EngineError withNode(const NodeHeader& header, EngineError error)
{
    if (!error.ok())
        error.message = formatText("node %u: ", header.index) + error.message;
    return error;
}

// What every call of the node's function needs: the sampled inputs and the node's seed.
EngineError prepareCall(NodeRenderContext& context, const ProcessorRecord& record, SamplerViews& views, uint32_t& seed)
{
    const EngineError error = samplerViews(context, record, views);
    if (!error.ok())
        return error;
    return withNode(record.header, nodeSeed(context, record, seed));
}

class ValueProcessorNode final : public EngineNode {
public:
    explicit ValueProcessorNode(ProcessorRecord record) : EngineNode(record.header), record_(std::move(record)) {}

    bool producesValue() const override { return true; }

    // Once per node against the master block, so that its writes to graph variables
    // (class 1) reach the functions of the nodes after it.
    EngineError render(NodeRenderContext& context) const override
    {
        SamplerViews views;
        uint32_t seed = 0;
        EngineError error = prepareCall(context, record_, views, seed);
        if (!error.ok())
            return error;
        FunctionResult result;
        error = context.functions().call(record_.function, FunctionPurpose::Processor, context.parameterBlock(),
                                         views.samplers(), seed, result);
        if (!error.ok())
            return withNode(header_, error);
        context.setValue(result.lanes());
        return {};
    }

private:
    ProcessorRecord record_;
};

class PixelProcessorNode final : public EngineNode {
public:
    explicit PixelProcessorNode(ProcessorRecord record) : EngineNode(record.header), record_(std::move(record)) {}

    EngineError render(NodeRenderContext& context) const override
    {
        SamplerViews views;
        uint32_t seed = 0;
        EngineError error = prepareCall(context, record_, views, seed);
        if (!error.ok())
            return error;
        std::unique_ptr<BoundFunction> bound;
        error = context.functions().bind(record_.function, FunctionPurpose::Processor, views.samplers(), bound);
        if (!error.ok())
            return withNode(header_, error);

        NodeImage* output = createNodeOutput(context, header_, error);
        if (!output)
            return error;
        PixelProcessorSettings settings;
        settings.seed = seed;
        settings.parameterBlock = std::span<const uint32_t>(context.parameterBlock(),
                                                            context.functions().parameterWords());
        settings.stopRequested = [&context] { return context.stopRequested(); };
        return withNode(header_, renderPixelProcessor(*bound, settings, *output));
    }

private:
    ProcessorRecord record_;
};

} // namespace

std::unique_ptr<EngineNode> parseProcessorNode(RecordReader& reader)
{
    ProcessorRecord record;
    const uint8_t a = reader.flagsA();
    record.header.depth = (a >> 2) & 3u;
    const uint32_t components = reader.flagsB() >> 5;
    // Processors keep no copied u16 in their tail (header bit 17 has no flag in their record).
    readCommonTail(reader, (a & 0x10u) != 0, false, record.header);
    reader.function(record.function);
    if (a & 0x01u) {
        uint32_t count = 0;
        reader.u32(count);
        // Every sampled input is a dependency, which bounds the count before anything is kept.
        if (reader.ok() && (count == 0 || count > reader.node().dependencyCount))
            reader.fail(formatText("its sampler list of %u inputs does not fit its %u dependencies", count,
                                   reader.node().dependencyCount));
        for (uint32_t i = 0; reader.ok() && i < count; ++i) {
            uint32_t node = 0;
            if (reader.nodeReference(node))
                record.samplerNodes.push_back(node);
        }
    }
    if (a & 0x02u) {
        record.hasSeedFunction = true;
        reader.function(record.seedFunction);
    }
    if (reader.ok() && components > 4)
        reader.fail(formatText("its value processor gives %u components (1 to 4)", components));
    if (!reader.ok())
        return nullptr;
    if (components != 0)
        return std::make_unique<ValueProcessorNode>(std::move(record));
    return std::make_unique<PixelProcessorNode>(std::move(record));
}

} // namespace Vornik::QuelmCpu
