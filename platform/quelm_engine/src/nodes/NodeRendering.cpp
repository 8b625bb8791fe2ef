/*
 * Shared steps that node kernels take around their pixel work: getting an input at the node's
 * size, creating or reusing the result image, and turning parameter records into values.
 * Everything goes through the render context, and the node's header supplies storage format and
 * tiling. Image helpers signal failure with a null pointer, and those that take an error fill it,
 * so callers test the pointer first and then return the error.
 */
#include "platform/quelm_engine/src/nodes/NodeRendering.h"

#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace Vornik::QuelmCpu {

// Gives no image when the target cannot be created. The source format is kept, so only the size
// changes.
std::optional<NodeImage> resampleToSize(const NodeImage& image, uint32_t width, uint32_t height, SampleAddressing addressing)
{
    std::optional<NodeImage> resized = NodeImage::create(width, height, image.format());
    if (!resized)
        return std::nullopt;
    NodeImage& out = *resized;
    parallelRows(height, [&](uint32_t first, uint32_t last) {
        // Each range of rows has its own buffer, because ranges may run at the same time. It holds
        // four floats per pixel whatever the image format.
        std::vector<float> row(std::size_t(width) * 4);
        for (uint32_t y = first; y < last; ++y) {
            // Samples are taken at pixel centres: a width of 4 gives u = 0.125, 0.375, 0.625 and
            // 0.875.
            const double v = (y + 0.5) / height;
            for (uint32_t x = 0; x < width; ++x) {
                const Texel t = sampleImage(image, (x + 0.5) / width, v, SampleFilter::Bilinear, addressing);
                for (uint32_t c = 0; c < 4; ++c)
                    row[std::size_t(x) * 4 + c] = t[c];
            }
            storeColorRow(out, y, row.data());
        }
    });
    return resized;
}

// The returned pointer is either the context's own image or points into scratch, so scratch must
// live, unchanged, as long as the result is used.
const NodeImage* inputAtNodeSize(NodeRenderContext& context, uint32_t node, std::optional<NodeImage>& scratch,
                                 SampleAddressing addressing)
{
    const NodeImage* input = context.inputImage(node);
    if (!input || (input->width() == context.width() && input->height() == context.height()))
        return input;
    scratch = resampleToSize(*input, context.width(), context.height(), addressing);
    return scratch ? &*scratch : nullptr;
}

EngineError missingInputError(const NodeHeader& header, uint32_t input)
{
    return engineError(QuelmStatus_NotComputed,
                       formatText("node %u: node %u, which it reads, gives no image", header.index, input),
                       {header.index, input});
}

// A failed resample is reported with the same error as an input that gives no image.
const NodeImage* requiredInputAtNodeSize(NodeRenderContext& context, const NodeHeader& header, uint32_t node,
                                         std::optional<NodeImage>& scratch, EngineError& error)
{
    const NodeImage* image = inputAtNodeSize(context, node, scratch, SampleAddressing::fromTilingMode(header.tiling));
    if (!image)
        error = missingInputError(header, node);
    return image;
}

NodeImage* createNodeOutput(NodeRenderContext& context, const NodeHeader& header, EngineError& error)
{
    return context.createOutput(header.storage(), error);
}

NodeImage* createUniformNodeOutput(NodeRenderContext& context, const NodeHeader& header, EngineError& error)
{
    return context.createUniformOutput(header.storage(), error);
}

EngineError renderFromInput(NodeRenderContext& context, const NodeHeader& header, uint32_t node,
                            const OneInputKernel& kernel)
{
    EngineError error;
    // Declared here so that a resampled input stays alive until the kernel has returned.
    std::optional<NodeImage> scratch;
    const NodeImage* input = requiredInputAtNodeSize(context, header, node, scratch, error);
    if (!input)
        return error;
    NodeImage* output = createNodeOutput(context, header, error);
    if (!output)
        return error;
    kernel(*input, *output);
    return {};
}

NodeImage* inputAsOutput(NodeRenderContext& context, const NodeHeader& header, uint32_t node)
{
    const StorageFormat format = header.storage();
    // Other formats never ask for reuse, and null sends the caller on to create a separate output.
    if (format != StorageFormat::RGBA8 && format != StorageFormat::Gray16)
        return nullptr;
    return context.reuseInputAsOutput(node, format);
}

EngineError renderFromInputInPlace(NodeRenderContext& context, const NodeHeader& header, uint32_t node,
                                   const OneInputKernel& kernel)
{
    if (NodeImage* image = inputAsOutput(context, header, node)) {
        // Input and output are the same image here, so the kernel must read a texel before writing
        // it and must not read neighbours already overwritten.
        kernel(*image, *image);
        return {};
    }
    return renderFromInput(context, header, node, kernel);
}

// A plain mean without luminance weights, alpha ignored: (0.2, 0.4, 0.9, 1) becomes 0.5 in the
// first component.
Value4 grayOfColorValue(const Value4& color)
{
    return {(color[0] + color[1] + color[2]) / 3.0f, 0.0f, 0.0f, 0.0f};
}

Value4 evaluateParameter(NodeRenderContext& context, const ParameterRecord& parameter, std::string_view filter,
                         std::string_view name)
{
    return context.evaluate(parameter, parameterDefault(filter, name));
}

Texel evaluateColorOrGray(NodeRenderContext& context, const NodeHeader& header, const ParameterRecord& parameter,
                          std::string_view filter, std::string_view name)
{
    const Value4 fallback = parameterDefault(filter, name);
    if (header.color)
        return context.evaluate(parameter, fallback);
    // A gray node uses only the first component, so a colour default is averaged beforehand;
    // otherwise its red alone would count. The value is then repeated over the three channels with
    // alpha 1.
    const float v = context.evaluate(parameter, grayOfColorValue(fallback))[0];
    return {v, v, v, 1.0f};
}

int32_t evaluateInteger(NodeRenderContext& context, const ParameterRecord& parameter, std::string_view filter,
                        std::string_view name)
{
    switch (parameter.mode) {
    case ParameterMode::Constant:
        // The constant word already holds an integer, so its bits are taken as they are; evaluate
        // would read them as a float.
        return std::bit_cast<int32_t>(parameter.constant[0]);
    case ParameterMode::Function: {
        // Saturated, so that a huge value stays on its side of the range; NaN reads 0.
        const float value = context.evaluate(parameter, Value4{})[0];
        // NaN is tested first because clamp would let it through. The upper bound is the largest
        // float below 2^31; 2147483647 as a float rounds up to 2^31, which int32_t cannot hold.
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        return std::isnan(value) ? 0
                                 : static_cast<int32_t>(std::lround(std::clamp(value, -2147483648.0f, 2147483520.0f)));
    }
    default:
        return static_cast<int32_t>(std::lround(parameterDefault(filter, name)[0]));
    }
}

// The result lies in 0 to last, both included, so last must not be negative. With last = 3, 7
// gives 3 and -1 gives 0.
int32_t evaluateChoice(NodeRenderContext& context, const ParameterRecord& parameter, std::string_view filter,
                       std::string_view name, int32_t last)
{
    return std::clamp(evaluateInteger(context, parameter, filter, name), 0, last);
}

PixelScale pixelScaleFor(uint32_t width, uint32_t height, double cx, double cy)
{
    // The scale is relative to 256 pixels: width 512 with cx 0.5 gives 1.0. Dividing by a double
    // keeps fractions, so width 128 with cx 1 gives 0.5.
    return {cx, cy, width / 256.0 * cx, height / 256.0 * cy};
}

PixelScale evaluatePixelScale(NodeRenderContext& context, const NodeHeader& header)
{
    const Value4 pair = context.evaluate(header.pixelSize, Value4{1.0f, 1.0f, 0.0f, 0.0f});
    return pixelScaleFor(context.width(), context.height(), pair[0], pair[1]);
}

} // namespace Vornik::QuelmCpu
