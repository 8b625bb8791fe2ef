// Records of the transformation (4/5), motion blur (18/19), blur (20/21), directional blur
// (22/23) and sharpen (26/27) kinds.
#include "platform/quelm_engine/src/kernels/spatial/BandedBlur.h"
#include "platform/quelm_engine/src/kernels/spatial/Blur.h"
#include "platform/quelm_engine/src/kernels/spatial/BoxMeanCodes.h"
#include "platform/quelm_engine/src/kernels/spatial/BoxMeanExact.h"
#include "platform/quelm_engine/src/kernels/spatial/DirectionalBlur.h"
#include "platform/quelm_engine/src/kernels/spatial/MotionBlur.h"
#include "platform/quelm_engine/src/kernels/spatial/Sharpen.h"
#include "platform/quelm_engine/src/kernels/spatial/Transform2d.h"
#include "platform/quelm_engine/src/nodes/NodeParsers.h"
#include "platform/quelm_engine/src/nodes/NodeRendering.h"
#include "platform/quelm_engine/src/nodes/SpatialNodeSupport.h"

#include <bit>
#include <initializer_list>
#include <memory>

namespace Vornik::QuelmCpu {

namespace {

// Mip-level field of the transformation: 0-29 a manual level, 30 a manual level given by a
// function, 31 automatic.
constexpr uint32_t mipLevelFunction = 30;
constexpr uint32_t mipLevelAutomatic = 31;

// The most texels of a blur with wrapping columns whose float sums are not exact that renders
// whole rather than in bands with carried sums.
constexpr uint64_t wrappingWholeTexels = uint64_t(1) << 22;

// Four-word form 3 of "matrix22" and the u16 forms of "offset" keep their values as half
// floats (two to a word, low half first).
ParameterRecord halfFloatConstant(const uint16_t* halves, uint32_t count)
{
    ParameterRecord parameter;
    parameter.mode = ParameterMode::Constant;
    parameter.words = static_cast<uint8_t>(count);
    for (uint32_t k = 0; k < count; ++k)
        parameter.constant[k] = std::bit_cast<uint32_t>(halfBitsToFloat(halves[k]));
    return parameter;
}

class TransformationNode final : public SpatialNode {
public:
    struct Fields {
        uint32_t input = 0;
        bool bilinear = true;
        uint32_t mipLevel = mipLevelAutomatic;
        ParameterRecord manualLevel;
        ParameterRecord matrix;
        ParameterRecord offset;
        ParameterRecord matte;
    };

    TransformationNode(const NodeHeader& header, const Fields& fields) : SpatialNode(header), fields_(fields) {}

    EngineError render(NodeRenderContext& context) const override
    {
        Transform2dSettings settings;
        const Value4 m = evaluateParameter(context, fields_.matrix, "transformation", "matrix22");
        settings.matrix = {m[0], m[1], m[2], m[3]};
        const Value4 o = evaluateParameter(context, fields_.offset, "transformation", "offset");
        settings.offset = {o[0], o[1]};
        settings.filter = fields_.bilinear ? SampleFilter::Bilinear : SampleFilter::Nearest;
        if (fields_.mipLevel != mipLevelAutomatic)
            settings.manualMipLevel = context.evaluate(fields_.manualLevel, Value4{})[0];
        settings.matte = evaluateColorOrGray(context, header_, fields_.matte, "transformation", "mattecolor");
        settings.frame = frame(context);
        EngineError error;
        const NodeImage* input = nativeInput(context, fields_.input, error);
        if (!input)
            return error;
        NodeImage* output = createNodeOutput(context, header_, error);
        if (!output)
            return error;
        return renderTransform2d(*input, *output, settings);
    }

private:
    Fields fields_;
};

// Flags A: tail words at 0, tiling at 1-2, depth at 3-4. Flags B: function at 0, bilinear
// at 1, "matrix22" mode at 2-4, "mattecolor" argument at 5-7. Body: [mip level | "offset"
// mode << 5, three more bytes], "input1", common tail, the mip-level function when the
// level is 30, "matrix22" (modes 1-2 four words, 3 four half floats), "offset" (modes 1-2
// two words, 4-7 two half floats), "mattecolor".
std::unique_ptr<EngineNode> parseTransformation(RecordReader& reader)
{
    const uint8_t a = reader.flagsA(), b = reader.flagsB();
    NodeHeader header;
    header.tiling = flagField(a, 1);
    header.depth = flagField(a, 3);
    TransformationNode::Fields fields;
    fields.bilinear = flagBit(b, 1);
    uint8_t word[4] = {};
    if (!reader.bytes(word, 4) || !reader.nodeReference(fields.input)
        || !readCommonTail(reader, flagBit(b, 0), flagBit(a, 0), header))
        return nullptr;
    fields.mipLevel = word[0] & 31u;
    if (fields.mipLevel == mipLevelFunction) {
        fields.manualLevel.mode = ParameterMode::Function;
        if (!reader.function(fields.manualLevel.function))
            return nullptr;
    } else {
        fields.manualLevel.mode = ParameterMode::Constant;
        fields.manualLevel.constant[0] = std::bit_cast<uint32_t>(static_cast<float>(fields.mipLevel));
    }
    const uint32_t matrixMode = (b >> 2) & 7u;
    if (matrixMode == 3) {
        uint16_t halves[4] = {};
        for (uint16_t& half : halves)
            reader.u16(half);
        fields.matrix = halfFloatConstant(halves, 4);
    } else if (!readParameter(reader, matrixMode, 4, fields.matrix)) {
        return nullptr;
    }
    const uint32_t offsetMode = word[0] >> 5;
    if (offsetMode >= 4) {
        uint16_t halves[2] = {};
        for (uint16_t& half : halves)
            reader.u16(half);
        fields.offset = halfFloatConstant(halves, 2);
    } else if (!readParameter(reader, offsetMode, 2, fields.offset)) {
        return nullptr;
    }
    if (!readColorOrGray(reader, b >> 5, fields.matte))
        return nullptr;
    return std::make_unique<TransformationNode>(header, fields);
}

// The head the blur kinds share: flags A holds the pair mode at 0-1, tail words at 2 and
// tiling at 3-4; flags B the depth at `depthBit` and the function at `functionBit`. Body:
// the input references, then the tail with pair.
bool readBlurHead(RecordReader& reader, uint32_t depthBit, uint32_t functionBit, NodeHeader& header,
                  std::initializer_list<uint32_t*> inputs)
{
    const uint8_t a = reader.flagsA(), b = reader.flagsB();
    header.tiling = flagField(a, 3);
    header.depth = flagField(b, depthBit);
    for (uint32_t* input : inputs)
        if (!reader.nodeReference(*input))
            return false;
    return readTailWithPair(reader, flagBit(b, functionBit), flagBit(a, 2), flagField(a, 0), header);
}

class BlurNode final : public SpatialNode {
public:
    BlurNode(const NodeHeader& header, uint32_t input, const ParameterRecord& intensity)
        : SpatialNode(header), input_(input), intensity_(intensity)
    {
    }

    // A mean of opaque alphas is opaque: in an 8-bit store its code is 255 whatever the
    // rounding of the float passes.
    bool opaqueAlpha(const std::function<bool(uint32_t)>& inputOpaque) const override
    {
        return header_.storage() == StorageFormat::RGBA8 && inputOpaque(input_);
    }
    // The box mean of an 8-bit store reads its window of rows: with whole radii its codes do not
    // depend on where a band starts (summed in integers, or in exact float sums); other radii
    // carry the float passes' column sums from band to band (BandedBlur).
    bool readsRowWindows() const override { return header_.storage() == StorageFormat::RGBA8; }
    bool rowWindowsWrap() const override { return SampleAddressing::fromTilingMode(header_.tiling).wrapY; }
    std::optional<RowWindow> rowWindow(NodeRenderContext& context) const override
    {
        const BlurSettings settings{evaluateFloat(context, intensity_, "blur", "intensity"), frame(context)};
        const double radiusX = settings.intensity * settings.frame.pixelsPerUnitX(context.width());
        const double radiusY = settings.intensity * settings.frame.pixelsPerUnitY(context.height());
        if (!readsRowWindows())
            return std::nullopt;
        const SampleAddressing addressing = settings.frame.addressing;
        const bool integers = boxMeanCodesFit(radiusX, radiusY);
        if (integers || exactBoxMeanFits(context.width(), context.height(), radiusX, radiusY)) {
            const bool wrapX = addressing.wrapX;
            return RowWindow{input_, static_cast<uint32_t>(radiusY), addressing.wrapY,
                             [=](const NodeImage& window, NodeImage& rows, uint32_t) {
                                 if (integers)
                                     boxMeanCodesOfWindow(window, rows, radiusX, radiusY, wrapX);
                                 else
                                     exactBoxMeanOfWindow(window, rows, radiusX, radiusY, wrapX);
                             },
                             {}};
        }
        if (!bandedBlurFits(context.width(), context.height(), radiusX, radiusY))
            return std::nullopt;
        // A column that wraps needs every row summed before its first rows, so rows handed on in
        // order (an output written as its rows come) read the input twice; up to 2048 x 2048
        // texels the whole passes are faster there (intensity 1.3 tiled at 2048²: 0.076 s against
        // 0.092 on one CPU, 0.043 against 0.064 on three) for at most about 150 MiB. The rule is
        // by size alone: a wrapping blur of that size whose result is kept whole, which would read
        // its input once, renders whole too.
        if (addressing.wrapY && uint64_t(context.width()) * context.height() <= wrappingWholeTexels)
            return std::nullopt;
        const auto blur = std::make_shared<BandedBlur>(context.width(), context.height(), radiusX, radiusY, addressing);
        return RowWindow{input_, BandedBlur::windowRadius(radiusY), addressing.wrapY,
                         [blur](const NodeImage& window, NodeImage& rows, uint32_t first) {
                             blur->renderBand(window, rows, first);
                         },
                         [blur](const NodeImage& rows) { blur->sumAhead(rows); }};
    }

    EngineError render(NodeRenderContext& context) const override
    {
        const BlurSettings settings{evaluateFloat(context, intensity_, "blur", "intensity"), frame(context)};
        const auto blur = [&settings](const NodeImage& input, NodeImage& output) { renderBlur(input, output, settings); };
        if (blurMayWriteOverInput(header_.storage(), context.width(), context.height(), settings))
            return renderFromInputInPlace(context, header_, input_, blur);
        return renderFromInput(context, header_, input_, blur);
    }

private:
    uint32_t input_;
    ParameterRecord intensity_;
};

// Flags B: depth at 0-1, function at 2, "intensity" mode as 0x8 / 0x10. Body: "input1",
// tail with pair, "intensity".
std::unique_ptr<EngineNode> parseBlur(RecordReader& reader)
{
    const uint8_t b = reader.flagsB();
    NodeHeader header;
    uint32_t input = 0;
    ParameterRecord intensity;
    if (!readBlurHead(reader, 0, 2, header, {&input})
        || !readWordOrFunction(reader, flagMode(b, 0x08, 0x10), intensity))
        return nullptr;
    return std::make_unique<BlurNode>(header, input, intensity);
}

class DirectionalBlurNode final : public SpatialNode {
public:
    DirectionalBlurNode(const NodeHeader& header, uint32_t input, const ParameterRecord& intensity, const ParameterRecord& angle)
        : SpatialNode(header), input_(input), intensity_(intensity), angle_(angle)
    {
    }

    EngineError render(NodeRenderContext& context) const override
    {
        const DirectionalBlurSettings settings{evaluateFloat(context, intensity_, "dirmotionblur", "intensity"),
                                               evaluateFloat(context, angle_, "dirmotionblur", "mblurangle"),
                                               frame(context)};
        return renderFromInput(context, header_, input_,
                               [&settings](const NodeImage& input, NodeImage& output) {
                                   renderDirectionalBlur(input, output, settings);
                               });
    }

private:
    uint32_t input_;
    ParameterRecord intensity_;
    ParameterRecord angle_;
};

// Flags B: function at 0, "mblurangle" mode as 0x4 / 0x8, "intensity" mode as 0x10 / 0x20,
// depth at 6-7. Body: "input1", tail with pair, "intensity", "mblurangle".
std::unique_ptr<EngineNode> parseDirectionalBlur(RecordReader& reader)
{
    const uint8_t b = reader.flagsB();
    NodeHeader header;
    uint32_t input = 0;
    ParameterRecord intensity, angle;
    if (!readBlurHead(reader, 6, 0, header, {&input})
        || !readWordOrFunction(reader, flagMode(b, 0x10, 0x20), intensity)
        || !readWordOrFunction(reader, flagMode(b, 0x04, 0x08), angle))
        return nullptr;
    return std::make_unique<DirectionalBlurNode>(header, input, intensity, angle);
}

class MotionBlurNode final : public SpatialNode {
public:
    MotionBlurNode(const NodeHeader& header, uint32_t input, uint32_t gradient, const ParameterRecord& intensity,
                   const ParameterRecord& angle)
        : SpatialNode(header), input_(input), gradient_(gradient), intensity_(intensity), angle_(angle)
    {
    }

    EngineError render(NodeRenderContext& context) const override
    {
        const MotionBlurSettings settings{evaluateFloat(context, intensity_, "motionblur", "intensity"),
                                          evaluateFloat(context, angle_, "motionblur", "shiftangle"), frame(context)};
        return renderGuided(context, input_, InputSize::Node, gradient_,
                            [&settings](const NodeImage& input, const NodeImage* gradient, NodeImage& output) {
                                renderMotionBlur(input, gradient, output, settings);
                            });
    }

private:
    uint32_t input_;
    uint32_t gradient_;
    ParameterRecord intensity_;
    ParameterRecord angle_;
};

// Flags B: function at 0, "shiftangle" mode as 0x2 / 0x4, "intensity" mode as 0x8 / 0x10,
// depth at 5-6. Body: "input1", "inputgradient", tail with pair, "intensity", "shiftangle".
std::unique_ptr<EngineNode> parseMotionBlur(RecordReader& reader)
{
    const uint8_t b = reader.flagsB();
    NodeHeader header;
    uint32_t input = 0, gradient = 0;
    ParameterRecord intensity, angle;
    if (!readBlurHead(reader, 5, 0, header, {&input, &gradient})
        || !readWordOrFunction(reader, flagMode(b, 0x08, 0x10), intensity)
        || !readWordOrFunction(reader, flagMode(b, 0x02, 0x04), angle))
        return nullptr;
    return std::make_unique<MotionBlurNode>(header, input, gradient, intensity, angle);
}

class SharpenNode final : public SpatialNode {
public:
    SharpenNode(const NodeHeader& header, uint32_t input, const ParameterRecord& intensity, const ParameterRecord& keepAlpha)
        : SpatialNode(header), input_(input), intensity_(intensity), keepAlpha_(keepAlpha)
    {
    }

    EngineError render(NodeRenderContext& context) const override
    {
        const SharpenSettings settings{evaluateFloat(context, intensity_, "sharpen", "intensity"),
                                       evaluateFlag(context, keepAlpha_), frame(context)};
        return renderFromInput(context, header_, input_,
                               [&settings](const NodeImage& input, NodeImage& output) {
                                   renderSharpen(input, output, settings);
                               });
    }

private:
    uint32_t input_;
    ParameterRecord intensity_;
    ParameterRecord keepAlpha_;
};

// Flags A: tiling at 0-1, depth at 2-3, function at 4. Flags B: "intensity" mode at 1-2,
// pair mode at 5-6, tail words at 7. Body: the "punchthrough" state byte (three zero
// bytes) and "input1", tail with pair, "intensity", the "punchthrough" function when its
// state is 2.
std::unique_ptr<EngineNode> parseSharpen(RecordReader& reader)
{
    const uint8_t a = reader.flagsA(), b = reader.flagsB();
    NodeHeader header;
    header.tiling = flagField(a, 0);
    header.depth = flagField(a, 2);
    uint8_t state = 0;
    uint32_t input = 0;
    ParameterRecord intensity;
    if (!reader.u8(state) || !reader.skip(3) || !reader.nodeReference(input)
        || !readTailWithPair(reader, flagBit(a, 4), flagBit(b, 7), flagField(b, 5), header)
        || !readParameter(reader, flagField(b, 1), 1, intensity))
        return nullptr;
    ParameterRecord keepAlpha = flagState(state & 3u);
    if (!readFlagFunction(reader, keepAlpha))
        return nullptr;
    return std::make_unique<SharpenNode>(header, input, intensity, keepAlpha);
}

} // namespace

std::unique_ptr<EngineNode> parseFilterNode(RecordReader& reader)
{
    switch (reader.kind()) {
    case 4:
    case 5:
        return parseTransformation(reader);
    case 18:
    case 19:
        return parseMotionBlur(reader);
    case 20:
    case 21:
        return parseBlur(reader);
    case 22:
    case 23:
        return parseDirectionalBlur(reader);
    case 26:
    case 27:
        return parseSharpen(reader);
    default:
        reader.fail(formatText("kind %u is not a filter kind", reader.kind()));
        return nullptr;
    }
}

} // namespace Vornik::QuelmCpu
