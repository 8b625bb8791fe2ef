// Records of the warp (14/15), emboss (16/17), directional warp (24/25) and normal (37) kinds.
#include "platform/quelm_engine/src/kernels/spatial/DirectionalWarp.h"
#include "platform/quelm_engine/src/kernels/spatial/Emboss.h"
#include "platform/quelm_engine/src/kernels/spatial/NormalMap.h"
#include "platform/quelm_engine/src/kernels/spatial/Warp.h"
#include "platform/quelm_engine/src/nodes/NodeParsers.h"
#include "platform/quelm_engine/src/nodes/NodeRendering.h"
#include "platform/quelm_engine/src/nodes/SpatialNodeSupport.h"

#include <bit>

namespace Vornik::QuelmCpu {

namespace {

// The layout of flags A shared by these kinds: tiling at 0-1, depth at 2-3, function at 4.
void readWarpFlagsA(uint8_t a, NodeHeader& header)
{
    header.tiling = flagField(a, 0);
    header.depth = flagField(a, 2);
}

// "Leading byte and node": the byte, three zero bytes, a node reference.
bool readLeadingByte(RecordReader& reader, uint8_t& leading, uint32_t& node)
{
    return reader.u8(leading) && reader.skip(3) && reader.nodeReference(node);
}

// The head the warp, emboss and directional warp layouts share: the leading byte, "input1"
// and the second input, the tail with pair (function at A 4, tail words at B 7, pair mode at
// B 4-5), and four u16 when B 6 is set, which nothing of ours reads.
bool readTwoInputHead(RecordReader& reader, NodeHeader& header, uint8_t& leading, uint32_t& input, uint32_t& second)
{
    const uint8_t a = reader.flagsA(), b = reader.flagsB();
    readWarpFlagsA(a, header);
    return readLeadingByte(reader, leading, input) && reader.nodeReference(second)
        && readTailWithPair(reader, flagBit(a, 4), flagBit(b, 7), flagField(b, 4), header)
        && (!flagBit(b, 6) || reader.skip(8));
}

SampleFilter warpFilter(bool nearest)
{
    return nearest ? SampleFilter::Nearest : SampleFilter::Bilinear;
}

class WarpNode final : public SpatialNode {
public:
    WarpNode(const NodeHeader& header, uint32_t input, uint32_t gradient, const ParameterRecord& intensity,
             const ParameterRecord& nearest)
        : SpatialNode(header), input_(input), gradient_(gradient), intensity_(intensity), nearest_(nearest)
    {
    }

    EngineError render(NodeRenderContext& context) const override
    {
        const WarpSettings settings{evaluateFloat(context, intensity_, "warp", "intensity"),
                                    warpFilter(evaluateFlag(context, nearest_)), frame(context)};
        EngineError error;
        std::optional<NodeImage> scratch;
        const NodeImage* input = nativeInput(context, input_, error);
        if (!input)
            return error;
        const NodeImage* gradient = requiredInput(context, gradient_, scratch, error);
        if (!gradient)
            return error;
        NodeImage* output = createNodeOutput(context, header_, error);
        if (!output)
            return error;
        renderWarp(*input, *gradient, *output, settings);
        return {};
    }

private:
    uint32_t input_;
    uint32_t gradient_;
    ParameterRecord intensity_;
    ParameterRecord nearest_;
};

// Flags B: "intensity" mode at 0-1, pair mode at 4-5, four u16 at 6, tail words at 7.
// Body: the "warpfilter" state byte and "input1", "inputgradient", tail with pair, the four
// u16, "intensity", the "warpfilter" function when its state is 2.
std::unique_ptr<EngineNode> parseWarp(RecordReader& reader)
{
    NodeHeader header;
    uint8_t state = 0;
    uint32_t input = 0, gradient = 0;
    ParameterRecord intensity;
    if (!readTwoInputHead(reader, header, state, input, gradient)
        || !readWordOrFunction(reader, flagField(reader.flagsB(), 0), intensity))
        return nullptr;
    ParameterRecord nearest = flagState(state & 3u);
    if (!readFlagFunction(reader, nearest))
        return nullptr;
    return std::make_unique<WarpNode>(header, input, gradient, intensity, nearest);
}

class EmbossNode final : public SpatialNode {
public:
    struct Fields {
        uint32_t input = 0;
        uint32_t gradient = 0;
        ParameterRecord intensity;
        ParameterRecord lightAngle;
        ParameterRecord highlight;
        ParameterRecord shadow;
    };

    EmbossNode(const NodeHeader& header, const Fields& fields) : SpatialNode(header), fields_(fields) {}

    EngineError render(NodeRenderContext& context) const override
    {
        EmbossSettings settings;
        settings.intensity = evaluateFloat(context, fields_.intensity, "emboss", "intensity");
        settings.lightAngle = evaluateFloat(context, fields_.lightAngle, "emboss", "lightangle");
        settings.highlight = evaluateColorOrGray(context, header_, fields_.highlight, "emboss", "highlightcolor");
        settings.shadow = evaluateColorOrGray(context, header_, fields_.shadow, "emboss", "shadowcolor");
        settings.frame = frame(context);
        return renderGuided(context, fields_.input, InputSize::Node, fields_.gradient,
                            [&settings](const NodeImage& input, const NodeImage* gradient, NodeImage& output) {
                                renderEmboss(input, gradient, output, settings);
                            });
    }

private:
    Fields fields_;
};

// Flags B: pair mode at 4-5, four u16 at 6, tail words at 7. Body: the mode byte
// ["shadowcolor" at 0-1, "highlightcolor" at 2-3, "lightangle" at 4-5, "intensity" at 6-7]
// and "input1", "inputgradient", tail with pair, the four u16, "intensity", "lightangle",
// then the two colours, whose colour-or-gray arguments are the modes from their own on
// (so "highlightcolor" sees the "shadowcolor" mode above its own).
std::unique_ptr<EngineNode> parseEmboss(RecordReader& reader)
{
    NodeHeader header;
    uint8_t modes = 0;
    EmbossNode::Fields fields;
    if (!readTwoInputHead(reader, header, modes, fields.input, fields.gradient))
        return nullptr;
    const uint32_t shadowMode = flagField(modes, 0), highlightMode = flagField(modes, 2);
    if (!readWordOrFunction(reader, flagField(modes, 6), fields.intensity)
        || !readWordOrFunction(reader, flagField(modes, 4), fields.lightAngle)
        || !readColorOrGray(reader, highlightMode | shadowMode << 2, fields.highlight)
        || !readColorOrGray(reader, shadowMode, fields.shadow))
        return nullptr;
    return std::make_unique<EmbossNode>(header, fields);
}

class DirectionalWarpNode final : public SpatialNode {
public:
    struct Fields {
        uint32_t input = 0;
        uint32_t intensityInput = 0;
        ParameterRecord intensity;
        ParameterRecord angle;
        ParameterRecord nearest;
        ParameterRecord offset;
    };

    DirectionalWarpNode(const NodeHeader& header, const Fields& fields) : SpatialNode(header), fields_(fields) {}

    EngineError render(NodeRenderContext& context) const override
    {
        DirectionalWarpSettings settings;
        settings.intensity = evaluateFloat(context, fields_.intensity, "directionalwarp", "intensity");
        settings.angle = evaluateFloat(context, fields_.angle, "directionalwarp", "warpangle");
        settings.intensityOffset = evaluateFloat(context, fields_.offset, "directionalwarp", "intensityoffset");
        settings.filter = warpFilter(evaluateFlag(context, fields_.nearest));
        settings.frame = frame(context);
        return renderGuided(context, fields_.input, InputSize::Own, fields_.intensityInput,
                            [&settings](const NodeImage& input, const NodeImage* intensity, NodeImage& output) {
                                renderDirectionalWarp(input, intensity, output, settings);
                            });
    }

private:
    Fields fields_;
};

// Flags B: "warpangle" mode as 0x1 / 0x2, 0x4 when "intensity" is a function, pair mode at
// 4-5, four u16 at 6, tail words at 7. Body: the byte ["warpfilter" state at 0-1,
// "intensityoffset" mode at 2-3] and "input1", "inputintensity", tail with pair, the four
// u16, "intensity" (one float, written even for the default, or a function), "warpangle",
// the "warpfilter" function when its state is 2, "intensityoffset" when its mode is not 0.
std::unique_ptr<EngineNode> parseDirectionalWarp(RecordReader& reader)
{
    const uint8_t b = reader.flagsB();
    NodeHeader header;
    uint8_t byte = 0;
    DirectionalWarpNode::Fields fields;
    if (!readTwoInputHead(reader, header, byte, fields.input, fields.intensityInput)
        || !readWordOrFunction(reader, (b & 0x04) ? 2u : 1u, fields.intensity)
        || !readWordOrFunction(reader, flagMode(b, 0x01, 0x02), fields.angle))
        return nullptr;
    fields.nearest = flagState(flagField(byte, 0));
    if (!readFlagFunction(reader, fields.nearest) || !readParameter(reader, flagField(byte, 2), 1, fields.offset))
        return nullptr;
    return std::make_unique<DirectionalWarpNode>(header, fields);
}

class NormalNode final : public SpatialNode {
public:
    NormalNode(const NodeHeader& header, uint32_t input, const ParameterRecord& intensity, const ParameterRecord& openGl,
               const ParameterRecord& heightInAlpha)
        : SpatialNode(header), input_(input), intensity_(intensity), openGl_(openGl), heightInAlpha_(heightInAlpha)
    {
    }

    EngineError render(NodeRenderContext& context) const override
    {
        const NormalMapSettings settings{evaluateFloat(context, intensity_, "normal", "intensity"),
                                         evaluateFlag(context, openGl_), evaluateFlag(context, heightInAlpha_),
                                         frame(context)};
        return renderFromInput(context, header_, input_,
                               [&settings](const NodeImage& input, NodeImage& output) {
                                   renderNormalMap(input, output, settings);
                               });
    }

private:
    uint32_t input_;
    ParameterRecord intensity_;
    ParameterRecord openGl_;
    ParameterRecord heightInAlpha_;
};

// Flags B: the "inversedy" state plus 1 at 0-1, "intensity" mode at 2-3, pair mode at 4-5,
// tail words at 6. Body: the "input2alpha" byte (bit 0 true, bit 1 a function) and
// "input1", tail with pair, "intensity", the "inversedy" function when its state is 2,
// the "input2alpha" function.
std::unique_ptr<EngineNode> parseNormal(RecordReader& reader)
{
    const uint8_t a = reader.flagsA(), b = reader.flagsB();
    NodeHeader header;
    readWarpFlagsA(a, header);
    uint8_t alphaByte = 0;
    uint32_t input = 0;
    ParameterRecord intensity;
    if (!readLeadingByte(reader, alphaByte, input)
        || !readTailWithPair(reader, flagBit(a, 4), flagBit(b, 6), flagField(b, 4), header)
        || !readParameter(reader, flagField(b, 2), 1, intensity))
        return nullptr;
    const uint32_t inverseState = flagField(b, 0);
    ParameterRecord openGl = flagState(inverseState == 0 ? 0u : inverseState - 1);
    ParameterRecord heightInAlpha = flagState((alphaByte & 2u) ? 2u : (alphaByte & 1u));
    if (!readFlagFunction(reader, openGl) || !readFlagFunction(reader, heightInAlpha))
        return nullptr;
    return std::make_unique<NormalNode>(header, input, intensity, openGl, heightInAlpha);
}

} // namespace

std::unique_ptr<EngineNode> parseWarpNode(RecordReader& reader)
{
    switch (reader.kind()) {
    case 14:
    case 15:
        return parseWarp(reader);
    case 16:
    case 17:
        return parseEmboss(reader);
    case 24:
    case 25:
        return parseDirectionalWarp(reader);
    case 37:
        return parseNormal(reader);
    default:
        reader.fail(formatText("kind %u is not a warp kind", reader.kind()));
        return nullptr;
    }
}

} // namespace Vornik::QuelmCpu
