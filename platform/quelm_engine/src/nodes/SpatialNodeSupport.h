#pragma once
// Record decoding shared by the transformation, blur, warp, emboss and normal node kinds.

#include "platform/quelm_engine/src/kernels/spatial/SpatialFrame.h"
#include "platform/quelm_engine/src/nodes/EngineNode.h"
#include "platform/quelm_engine/src/nodes/NodeRenderContext.h"
#include "platform/quelm_engine/src/nodes/RecordFlags.h"

#include <functional>
#include <optional>
#include <string_view>

namespace Vornik::QuelmCpu {

// Record decoding shared by the transformation, blur, warp, emboss and normal kinds.

// A boolean the cooker keeps as a state: 0 false, 1 true, 2 given by the function that
// follows in the record (read it with readFlagFunction).
ParameterRecord flagState(uint32_t state);
bool readFlagFunction(RecordReader& reader, ParameterRecord& flag);
bool evaluateFlag(NodeRenderContext& context, const ParameterRecord& flag);

// A float parameter's first lane (mode 0: the description's default of (filter, name)).
double evaluateFloat(NodeRenderContext& context, const ParameterRecord& parameter, std::string_view filter,
                     std::string_view name);

// Base of the spatial kinds' nodes: the tiling mode and pixel-size pair as a SpatialFrame,
// and inputs resampled to the node's size.
class SpatialNode : public EngineNode {
public:
    using EngineNode::EngineNode;

protected:
    // How a node reads its main input: resampled to the node's size, or at its own size
    // (kernels that read it in UV).
    enum class InputSize { Node, Own };
    using GuidedKernel = std::function<void(const NodeImage& input, const NodeImage* guide, NodeImage& output)>;

    // renderFromInput with a second input at the node's size that may give no image (the
    // kernel's fallback then) and a main input read at the given size.
    EngineError renderGuided(NodeRenderContext& context, uint32_t node, InputSize size, uint32_t guideNode,
                             const GuidedKernel& kernel) const;

    SpatialFrame frame(NodeRenderContext& context) const;
    // The input at the node's size; null with the error set when it has no image.
    const NodeImage* requiredInput(NodeRenderContext& context, uint32_t node, std::optional<NodeImage>& scratch,
                                   EngineError& error) const;
    // The input at the node's size, or null when it gives no image (the kernel's fallback).
    const NodeImage* optionalInput(NodeRenderContext& context, uint32_t node, std::optional<NodeImage>& scratch) const;
    // The input at its own size (kernels that read it in UV).
    const NodeImage* nativeInput(NodeRenderContext& context, uint32_t node, EngineError& error) const;
};

} // namespace Vornik::QuelmCpu
