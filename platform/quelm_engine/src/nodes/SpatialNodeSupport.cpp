/*
 * Turns flag states into parameters and gives spatial nodes their shared steps: the sampling
 * frame, the input images and a guided render that hands both to a kernel. A flag passes through
 * flagState, readFlagFunction and evaluateFlag in that order, because a function flag has no
 * reference until the record is read.
 */
#include "platform/quelm_engine/src/nodes/SpatialNodeSupport.h"

#include "platform/quelm_engine/src/nodes/NodeRendering.h"

#include <bit>

namespace Vornik::QuelmCpu {

ParameterRecord flagState(uint32_t state)
{
    ParameterRecord flag;
    if (state == 2) {
        flag.mode = ParameterMode::Function;
        return flag;
    }
    flag.mode = ParameterMode::Constant;
    // The constant word holds float bits, so state 1 is stored as 0x3F800000; any state other than
    // 1 or 2, 3 included, gives 0.0.
    flag.constant[0] = std::bit_cast<uint32_t>(state == 1 ? 1.0f : 0.0f);
    return flag;
}

bool readFlagFunction(RecordReader& reader, ParameterRecord& flag)
{
    // A constant flag takes nothing from the record, which leaves the reader at the next field.
    return flag.mode != ParameterMode::Function || reader.function(flag.function);
}

bool evaluateFlag(NodeRenderContext& context, const ParameterRecord& flag)
{
    return context.evaluate(flag, Value4{})[0] != 0.0f;
}

double evaluateFloat(NodeRenderContext& context, const ParameterRecord& parameter, std::string_view filter,
                     std::string_view name)
{
    return evaluateParameter(context, parameter, filter, name)[0];
}

SpatialFrame SpatialNode::frame(NodeRenderContext& context) const
{
    const PixelScale scale = evaluatePixelScale(context, header_);
    return {SampleAddressing::fromTilingMode(header_.tiling), scale.cx, scale.cy};
}

const NodeImage* SpatialNode::requiredInput(NodeRenderContext& context, uint32_t node, std::optional<NodeImage>& scratch,
                                            EngineError& error) const
{
    return requiredInputAtNodeSize(context, header_, node, scratch, error);
}

const NodeImage* SpatialNode::optionalInput(NodeRenderContext& context, uint32_t node, std::optional<NodeImage>& scratch) const
{
    return inputAtNodeSize(context, node, scratch, SampleAddressing::fromTilingMode(header_.tiling));
}

const NodeImage* SpatialNode::nativeInput(NodeRenderContext& context, uint32_t node, EngineError& error) const
{
    const NodeImage* image = context.inputImage(node);
    if (!image)
        error = missingInputError(header_, node);
    return image;
}

EngineError SpatialNode::renderGuided(NodeRenderContext& context, uint32_t node, InputSize size, uint32_t guideNode,
                                      const GuidedKernel& kernel) const
{
    EngineError error;
    std::optional<NodeImage> inputScratch, guideScratch;
    // With InputSize::Own the kernel's input may differ in size from the output.
    const NodeImage* input = size == InputSize::Own ? nativeInput(context, node, error)
                                                : requiredInput(context, node, inputScratch, error);
    if (!input)
        return error;
    // A null guide is no error here: it reaches the kernel as a pointer, which the kernel must
    // check.
    const NodeImage* guide = optionalInput(context, guideNode, guideScratch);
    NodeImage* output = createNodeOutput(context, header_, error);
    if (!output)
        return error;
    kernel(*input, guide, *output);
    return {};
}

} // namespace Vornik::QuelmCpu
