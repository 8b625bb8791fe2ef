#pragma once
// Helpers between a node's render context and its kernel: inputs at the node's size, errors.

#include "platform/quelm_engine/src/image/ImageSampler.h"
#include "platform/quelm_engine/src/nodes/NodeHeader.h"
#include "platform/quelm_engine/src/nodes/NodeRenderContext.h"
#include "platform/quelm_engine/src/records/ParameterDefaults.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace Vornik::QuelmCpu {

// Helpers every family's render() uses between the context and its kernel.

// The image of an input node at this node's size: the input itself when the sizes agree,
// else the input sampled bilinearly at this node's pixel UVs ((x + 0.5) / W, (y + 0.5) / H)
// into scratch, in the input's storage format. Null when the input has no image, or when
// the scratch image cannot be allocated.
const NodeImage* inputAtNodeSize(NodeRenderContext& context, uint32_t node, std::optional<NodeImage>& scratch,
                                 SampleAddressing addressing);
// The error of an input that gives no image, naming both nodes.
EngineError missingInputError(const NodeHeader& header, uint32_t input);
// inputAtNodeSize for an input the node cannot do without: null with that error set.
const NodeImage* requiredInputAtNodeSize(NodeRenderContext& context, const NodeHeader& header, uint32_t node,
                                         std::optional<NodeImage>& scratch, EngineError& error);
// Runs a kernel of one input: reads the input at the node's size, creates the node's output
// and fills it; the error of a missing input or output otherwise.
using OneInputKernel = std::function<void(const NodeImage& input, NodeImage& output)>;
EngineError renderFromInput(NodeRenderContext& context, const NodeHeader& header, uint32_t node,
                            const OneInputKernel& kernel);
// The image of input `node` as the node's output, for a kernel that may write each texel over
// the one it reads, where the context gives it (NodeRenderContext::reuseInputAsOutput; only
// for integer stores, whose kernels read a row or a group of texels whole before writing it):
// a large image then takes no fresh memory and is held once. Null otherwise.
NodeImage* inputAsOutput(NodeRenderContext& context, const NodeHeader& header, uint32_t node);
// renderFromInput into the input's own image where inputAsOutput gives it.
EngineError renderFromInputInPlace(NodeRenderContext& context, const NodeHeader& header, uint32_t node,
                                   const OneInputKernel& kernel);
// The same resampling for an image at hand.
std::optional<NodeImage> resampleToSize(const NodeImage& image, uint32_t width, uint32_t height, SampleAddressing addressing);

// The node's output image in its storage format (null after the context reported the error).
NodeImage* createNodeOutput(NodeRenderContext& context, const NodeHeader& header, EngineError& error);
// The same for a uniform result (NodeRenderContext::createUniformOutput).
NodeImage* createUniformNodeOutput(NodeRenderContext& context, const NodeHeader& header, EngineError& error);

// Gray of a colour, the cooker's rule: (r + g + b) / 3 in lane 0.
Value4 grayOfColorValue(const Value4& color);

// A parameter's value; mode 0 and absent give the description's default of (filter, name).
Value4 evaluateParameter(NodeRenderContext& context, const ParameterRecord& parameter, std::string_view filter,
                         std::string_view name);
// A colour-or-gray parameter as a colour: colour kinds give the four channels; gray kinds
// read one value v (their default is the gray of the default colour) and give (v, v, v, 1).
Texel evaluateColorOrGray(NodeRenderContext& context, const NodeHeader& header, const ParameterRecord& parameter,
                          std::string_view filter, std::string_view name);
// Integer and enumeration parameters: constants are the record's word as a signed integer,
// functions give their first lane rounded to the nearest integer.
int32_t evaluateInteger(NodeRenderContext& context, const ParameterRecord& parameter, std::string_view filter,
                        std::string_view name);
// A choice 0 to last (a metric, an alignment): a value outside them, which only a function
// computed when rendering can give, takes the nearest choice.
int32_t evaluateChoice(NodeRenderContext& context, const ParameterRecord& parameter, std::string_view filter,
                       std::string_view name, int32_t last);

// The pixel-size pair (Cx, Cy) of the record's tail (default (1, 1)) and the pixels per
// reference unit (1/256 of the image side): Px = (W / 256) Cx, Py = (H / 256) Cy.
struct PixelScale {
    double cx = 1.0;
    double cy = 1.0;
    double px = 1.0;
    double py = 1.0;
};
PixelScale evaluatePixelScale(NodeRenderContext& context, const NodeHeader& header);
PixelScale pixelScaleFor(uint32_t width, uint32_t height, double cx, double cy);

} // namespace Vornik::QuelmCpu
