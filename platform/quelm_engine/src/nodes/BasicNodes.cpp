// Records of the uniform colour (12/13, also the linker's fallback kinds), channel shuffle (7)
// and grayscale conversion (6) kinds.
#include "platform/quelm_engine/src/kernels/point/ChannelShuffle.h"
#include "platform/quelm_engine/src/kernels/point/GrayscaleConversion.h"
#include "platform/quelm_engine/src/kernels/point/UniformColor.h"
#include "platform/quelm_engine/src/nodes/NodeParsers.h"
#include "platform/quelm_engine/src/nodes/NodeRendering.h"
#include "platform/quelm_engine/src/nodes/RecordFlags.h"

#include <optional>

namespace Vornik::QuelmCpu {

namespace {

// Every pixel the colour "outputcolor" (gray kinds: its value).
class UniformColorNode final : public EngineNode {
public:
    UniformColorNode(const NodeHeader& header, const ParameterRecord& color) : EngineNode(header), color_(color) {}

    EngineError render(NodeRenderContext& context) const override
    {
        const Texel color = evaluateColorOrGray(context, header_, color_, "uniform", "outputcolor");
        EngineError error;
        NodeImage* output = createUniformNodeOutput(context, header_, error);
        if (!output)
            return error;
        renderUniformColor(*output, {color});
        return {};
    }

private:
    ParameterRecord color_;
};

// Flags A: colour-or-gray mode at 0-1, tail words at 2, depth at 3-4; flags B: function at 7.
// Body: common tail, then "outputcolor" (fallback kinds leave its mode 0 and write nothing).
std::unique_ptr<EngineNode> parseUniformColor(RecordReader& reader)
{
    // Flags A of 0x0D, for example, give colour mode 1, tail words present and depth 1.
    NodeHeader header;
    header.depth = flagField(reader.flagsA(), 3);
    ParameterRecord color;
    // The || chain reads the body in its stored order and stops at the first failure; swapping the
    // operands would take the colour from the tail's words.
    if (!readCommonTail(reader, flagBit(reader.flagsB(), 7), flagBit(reader.flagsA(), 2), header)
        || !readColorOrGray(reader, flagField(reader.flagsA(), 0), color))
        return nullptr;
    return std::make_unique<UniformColorNode>(header, color);
}

// Feeds two images, both brought to the node's size, and four selector bytes to the shuffle
// kernel. Both inputs are required: failing to get either ends the render.
class ChannelShuffleNode final : public EngineNode {
public:
    ChannelShuffleNode(const NodeHeader& header, const ChannelShuffleSettings& settings, uint32_t input1,
                       uint32_t input2)
        : EngineNode(header), settings_(settings), input1_(input1), input2_(input2)
    {
    }

    EngineError render(NodeRenderContext& context) const override
    {
        EngineError error;
        // Each input gets its own scratch, because the pointer returned for it may refer to an
        // image held there; both must live until the kernel has run.
        std::optional<NodeImage> scratch1;
        std::optional<NodeImage> scratch2;
        const NodeImage* input1 = requiredInputAtNodeSize(context, header_, input1_, scratch1, error);
        if (!input1)
            return error;
        const NodeImage* input2 = requiredInputAtNodeSize(context, header_, input2_, scratch2, error);
        if (!input2)
            return error;
        // The output is asked for last, so a failing input returns before one is created.
        NodeImage* output = createNodeOutput(context, header_, error);
        if (!output)
            return error;
        renderChannelShuffle(*input1, *input2, *output, settings_);
        return {};
    }

private:
    ChannelShuffleSettings settings_;
    uint32_t input1_;
    uint32_t input2_;
};

// Flags A: tail words at 1, depth at 2-3, function at 4. Body: the four selector bytes,
// "input1", "input2", common tail.
std::unique_ptr<EngineNode> parseChannelShuffle(RecordReader& reader)
{
    NodeHeader header;
    header.depth = flagField(reader.flagsA(), 2);
    ChannelShuffleSettings settings;
    uint32_t input1 = 0;
    uint32_t input2 = 0;
    // Unlike in the uniform colour record, the node's own fields precede the common tail here.
    // Flags A of 0x16 give depth 1 with both the function and the tail words present.
    if (!reader.bytes(settings.selectors.data(), 4) || !reader.nodeReference(input1) || !reader.nodeReference(input2)
        || !readCommonTail(reader, flagBit(reader.flagsA(), 4), flagBit(reader.flagsA(), 1), header))
        return nullptr;
    return std::make_unique<ChannelShuffleNode>(header, settings, input1, input2);
}

// Keeps its two parameters as records and evaluates them on each render, while the flatten switch
// is fixed at parse time.
class GrayscaleConversionNode final : public EngineNode {
public:
    GrayscaleConversionNode(const NodeHeader& header, uint32_t input, bool flattenAlpha, const ParameterRecord& weights,
                            const ParameterRecord& matte)
        : EngineNode(header), input_(input), flattenAlpha_(flattenAlpha), weights_(weights), matte_(matte)
    {
    }

    EngineError render(NodeRenderContext& context) const override
    {
        GrayscaleConversionSettings settings;
        settings.weights = evaluateParameter(context, weights_, "grayscaleconversion", "channelsweights");
        // The matte is a single level, so only lane 0 of the evaluated value is used; it is
        // evaluated even when flattenAlpha is off.
        settings.matte = evaluateParameter(context, matte_, "grayscaleconversion", "mattelevel")[0];
        settings.flattenAlpha = flattenAlpha_;
        // The lambda holds settings by reference, so it may only run while this render call is
        // active; keeping it for later would leave the reference dangling.
        return renderFromInput(context, header_, input_,
                               [&settings](const NodeImage& input, NodeImage& output) {
                                   renderGrayscaleConversion(input, output, settings);
                               });
    }

private:
    uint32_t input_;
    bool flattenAlpha_;
    ParameterRecord weights_;
    ParameterRecord matte_;
};

// Flags A: "alphamult" at 0, tail words at 1, depth at 2-3, function at 4; flags B: mode of
// "mattelevel" at 4-5, of "channelsweights" at 6-7. Body: "input1", common tail,
// "channelsweights" (4 words), "mattelevel" (the kind is gray: 1 word).
std::unique_ptr<EngineNode> parseGrayscaleConversion(RecordReader& reader)
{
    NodeHeader header;
    header.depth = flagField(reader.flagsA(), 2);
    uint32_t input = 0;
    ParameterRecord weights;
    ParameterRecord matte;
    // Flags B of 0x90 give the weights mode 2 and the matte mode 1. The weights come first in the
    // body although their mode sits in the higher bits, so these reads must keep the body's order,
    // not that of the flags.
    if (!reader.nodeReference(input)
        || !readCommonTail(reader, flagBit(reader.flagsA(), 4), flagBit(reader.flagsA(), 1), header)
        || !readParameter(reader, flagField(reader.flagsB(), 6), 4, weights)
        || !readColorOrGray(reader, flagField(reader.flagsB(), 4), matte))
        return nullptr;
    return std::make_unique<GrayscaleConversionNode>(header, input, flagBit(reader.flagsA(), 0), weights, matte);
}

} // namespace

// A null return stands for a refused record. Kinds 12 and 13 share one parser, which does not
// itself look at the kind.
std::unique_ptr<EngineNode> parseBasicNode(RecordReader& reader)
{
    switch (reader.kind()) {
    case 6:
        return parseGrayscaleConversion(reader);
    case 7:
        return parseChannelShuffle(reader);
    case 12:
    case 13:
        return parseUniformColor(reader);
    default:
        // The unexpected kind is recorded on the reader, so that the null comes with a reason.
        reader.fail(formatText("kind %u is not a basic kind", reader.kind()));
        return nullptr;
    }
}

} // namespace Vornik::QuelmCpu
