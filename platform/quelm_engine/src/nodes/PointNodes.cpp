// Records of the colour and value kinds: gradient map (0/1), blend (2/3), HSL (29), levels
// (30/31), dynamic gradient (38/39) and curve (44/45).
#include "platform/quelm_engine/src/NodeKinds.h"
#include "platform/quelm_engine/src/kernels/blend/Blend.h"
#include "platform/quelm_engine/src/kernels/point/Curve.h"
#include "platform/quelm_engine/src/kernels/point/DynamicGradient.h"
#include "platform/quelm_engine/src/kernels/point/GradientMap.h"
#include "platform/quelm_engine/src/kernels/point/Hsl.h"
#include "platform/quelm_engine/src/kernels/point/Levels.h"
#include "platform/quelm_engine/src/kernels/resources/ShapeList.h"
#include "platform/quelm_engine/src/kernels/resources/ShapeRaster.h"
#include "platform/quelm_engine/src/nodes/NodeParsers.h"
#include "platform/quelm_engine/src/nodes/NodeRendering.h"
#include "platform/quelm_engine/src/nodes/RecordFlags.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace Vornik::QuelmCpu {

namespace {

// ---- Gradient map (0/1) ----------------------------------------------------------------

class GradientMapNode final : public EngineNode {
public:
    GradientMapNode(const NodeHeader& header, uint32_t input, GradientSettings settings)
        : EngineNode(header), input_(input), settings_(std::move(settings))
    {
    }
    bool readsPointwise() const override { return true; }
    // Every texel's alpha is a key's or a + w (b - a) of two keys' (exactly 1 when both are);
    // the Hermite sum of weights need not be.
    bool opaqueAlpha(const std::function<bool(uint32_t)>&) const override
    {
        return !settings_.keys.empty() && settings_.interpolation != GradientInterpolation::Hermite &&
               std::all_of(settings_.keys.begin(), settings_.keys.end(),
                           [](const GradientKey& key) { return key.value[3] == 1.0f; });
    }

    EngineError render(NodeRenderContext& context) const override
    {
        return renderFromInput(context, header_, input_,
                               [this](const NodeImage& input, NodeImage& output) {
                                   renderGradientMap(input, settings_, output);
                               });
    }

private:
    uint32_t input_;
    GradientSettings settings_;
};

// A key of the key piece: float keys hold f32 position, value (4 f32 colour, 1 f32 gray) and
// midpoint; packed keys u16 position / 65535, value (4 bytes / 255 colour, u16 / 65535
// gray) and an i16 midpoint (/ 32767 at or above 0, / 32768 below). The midpoint is there
// only with the smooth interpolation.
bool readGradientKey(PieceReader& piece, bool color, bool floatKeys, bool midpoint, GradientKey& key)
{
    if (floatKeys) {
        piece.f32(key.position);
        if (color) {
            for (float& c : key.value)
                piece.f32(c);
        } else {
            float v = 0.0f;
            piece.f32(v);
            key.value = {v, v, v, 1.0f};
        }
        if (midpoint)
            piece.f32(key.midpoint);
        return true;
    }
    uint16_t position = 0;
    piece.u16(position);
    key.position = static_cast<float>(position) / 65535.0f;
    if (color) {
        uint8_t bytes[4] = {};
        piece.bytes(bytes, 4);
        for (uint32_t c = 0; c < 4; ++c)
            key.value[c] = static_cast<float>(bytes[c]) / 255.0f;
    } else {
        uint16_t v = 0;
        piece.u16(v);
        const float gray = static_cast<float>(v) / 65535.0f;
        key.value = {gray, gray, gray, 1.0f};
    }
    if (midpoint) {
        uint16_t word = 0;
        piece.u16(word);
        const auto m = static_cast<int16_t>(word);
        key.midpoint = m >= 0 ? static_cast<float>(m) / 32767.0f : static_cast<float>(m) / 32768.0f;
    }
    return true;
}

// Flags A: depth at 2-3, function at 4; flags B: repeat at 3, float keys at 4,
// interpolation at 5-6, tail words at 7. Body: "input1", u16 key count, u16 0, "smoothness"
// (f32, only with the Hermite interpolation), the key piece, common tail.
std::unique_ptr<EngineNode> parseGradientMap(RecordReader& reader)
{
    NodeHeader header;
    header.depth = flagField(reader.flagsA(), 2);
    const uint8_t flagsB = reader.flagsB();
    GradientSettings settings;
    settings.repeat = flagBit(flagsB, 3);
    const bool floatKeys = flagBit(flagsB, 4);
    const uint32_t interpolation = flagField(flagsB, 5);
    settings.interpolation = static_cast<GradientInterpolation>(interpolation);
    const bool color = reader.isColor();
    const bool midpoints = interpolation == 1;
    uint32_t input = 0;
    uint16_t count = 0;
    uint16_t reserved = 0;
    uint32_t keysOffset = 0;
    reader.nodeReference(input);
    reader.u16(count);
    reader.u16(reserved);
    if (interpolation == 2)
        reader.f32(settings.smoothness);
    const uint32_t keySize = floatKeys ? 8u + (color ? 12u : 0u) + (midpoints ? 4u : 0u)
                                       : 4u + (color ? 2u : 0u) + (midpoints ? 2u : 0u);
    reader.pieceReference(keysOffset, keySize * count);
    if (!readCommonTail(reader, flagBit(reader.flagsA(), 4), flagBit(flagsB, 7), header))
        return nullptr;
    PieceReader piece(reader, keysOffset);
    settings.keys.resize(count);
    for (GradientKey& key : settings.keys)
        readGradientKey(piece, color, floatKeys, midpoints, key);
    if (!reader.ok())
        return nullptr;
    return std::make_unique<GradientMapNode>(header, input, std::move(settings));
}

// ---- Blend (2/3) -------------------------------------------------------------------------

enum class MaskKind : uint8_t { None, Rectangle, ShapeList, InputShapeList };

class BlendNode final : public EngineNode {
public:
    struct Fields {
        uint32_t destination = 0;
        uint32_t source = 0;
        std::optional<uint32_t> opacityInput;
        ParameterRecord opacity;
        BlendMode mode = BlendMode::Copy;
        BlendAlpha alpha = BlendAlpha::SourceAlpha;
        MaskKind mask = MaskKind::None;
        BlendRectangle rectangle;
        ShapeList shapes;
    };

    BlendNode(const NodeHeader& header, Fields fields) : EngineNode(header), fields_(std::move(fields)) {}
    // A mask is a place in the image.
    bool readsPointwise() const override { return fields_.mask == MaskKind::None; }

    EngineError render(NodeRenderContext& context) const override
    {
        if (fields_.mask == MaskKind::InputShapeList)
            return engineError(QuelmStatus_NotSupported,
                               formatText("node %u: kind %u (%s) reads its mask from a path input, which is never "
                                          "pushed",
                                          header_.index, header_.kind, nodeKindName(header_.kind)),
                               {header_.index, header_.kind});
        BlendSettings settings;
        settings.mode = fields_.mode;
        settings.alpha = fields_.alpha;
        settings.opacity = evaluateParameter(context, fields_.opacity, "blend", "opacitymult")[0];
        EngineError error;
        std::optional<NodeImage> destinationScratch;
        std::optional<NodeImage> sourceScratch;
        std::optional<NodeImage> opacityScratch;
        const NodeImage* destination =
            requiredInputAtNodeSize(context, header_, fields_.destination, destinationScratch, error);
        if (!destination)
            return error;
        const NodeImage* source = requiredInputAtNodeSize(context, header_, fields_.source, sourceScratch, error);
        if (!source)
            return error;
        if (fields_.opacityInput) {
            settings.opacityImage =
                requiredInputAtNodeSize(context, header_, *fields_.opacityInput, opacityScratch, error);
            if (!settings.opacityImage)
                return error;
        }
        if (fields_.mask == MaskKind::Rectangle)
            settings.rectangle = fields_.rectangle;
        std::vector<float> coverage;
        if (fields_.mask == MaskKind::ShapeList) {
            coverage = rasteriseCoverage(fields_.shapes, context.width(), context.height());
            settings.coverage = coverage.data();
        }
        // The codes and the row loops read a group of texels of both inputs whole before
        // writing it: the result may go over either.
        NodeImage* output = inputAsOutput(context, header_, fields_.destination);
        if (!output)
            output = inputAsOutput(context, header_, fields_.source);
        if (!output)
            output = createNodeOutput(context, header_, error);
        if (!output)
            return error;
        renderBlend(*destination, *source, settings, *output);
        return {};
    }

private:
    Fields fields_;
};

// Flags A: tail words at 0, depth at 2-3, function at 4; flags B: mask kind at 0-1, alpha
// combination at 2-3, opacity input at 4, "alphablending" at 5, mode of "opacitymult" 1 at
// 6 and 2 at 7. Body: 4 bytes (mode in the high nibble of the first), "destination",
// "source", common tail, the opacity input when connected, "opacitymult", then the mask:
// rectangle four u16 (left, top, right, bottom; 32768 = 1), a shape-list piece, or an
// input-parameter reference.
std::unique_ptr<EngineNode> parseBlend(RecordReader& reader)
{
    NodeHeader header;
    header.depth = flagField(reader.flagsA(), 2);
    const uint8_t flagsB = reader.flagsB();
    BlendNode::Fields fields;
    uint8_t modeBytes[4] = {};
    reader.bytes(modeBytes, 4);
    fields.mode = static_cast<BlendMode>(std::min<uint32_t>(modeBytes[0] >> 4, blendModeCount - 1));
    fields.alpha = flagBit(flagsB, 5) ? static_cast<BlendAlpha>(flagField(flagsB, 2)) : BlendAlpha::IgnoreAlpha;
    reader.nodeReference(fields.destination);
    reader.nodeReference(fields.source);
    if (!readCommonTail(reader, flagBit(reader.flagsA(), 4), flagBit(reader.flagsA(), 0), header))
        return nullptr;
    if (flagBit(flagsB, 4)) {
        uint32_t opacity = 0;
        reader.nodeReference(opacity);
        fields.opacityInput = opacity;
    }
    readParameter(reader, flagMode(flagsB, 0x40, 0x80), 1, fields.opacity);
    fields.mask = static_cast<MaskKind>(flagField(flagsB, 0));
    switch (fields.mask) {
    case MaskKind::Rectangle: {
        uint16_t words[4] = {};
        for (uint16_t& word : words)
            reader.u16(word);
        fields.rectangle = {words[0] / 32768.0f, words[1] / 32768.0f, words[2] / 32768.0f, words[3] / 32768.0f};
        break;
    }
    case MaskKind::ShapeList:
        readShapeList(reader, fields.shapes);
        break;
    case MaskKind::InputShapeList: {
        uint32_t slot = 0;
        reader.inputSlot(slot);
        break;
    }
    case MaskKind::None:
        break;
    }
    if (!reader.ok())
        return nullptr;
    return std::make_unique<BlendNode>(header, std::move(fields));
}

// ---- HSL (29) ----------------------------------------------------------------------------

class HslNode final : public EngineNode {
public:
    HslNode(const NodeHeader& header, uint32_t input, const ParameterRecord& hue, const ParameterRecord& saturation,
            const ParameterRecord& lightness)
        : EngineNode(header), input_(input), hue_(hue), saturation_(saturation), lightness_(lightness)
    {
    }
    bool readsPointwise() const override { return true; }
    bool opaqueAlpha(const std::function<bool(uint32_t)>& inputOpaque) const override { return inputOpaque(input_); }

    EngineError render(NodeRenderContext& context) const override
    {
        HslSettings settings;
        settings.hue = evaluateParameter(context, hue_, "hsl", "hue")[0];
        settings.saturation = evaluateParameter(context, saturation_, "hsl", "saturation")[0];
        settings.lightness = evaluateParameter(context, lightness_, "hsl", "luminosity")[0];
        return renderFromInputInPlace(context, header_, input_, [&settings](const NodeImage& input, NodeImage& output) {
            renderHsl(input, settings, output);
        });
    }

private:
    uint32_t input_;
    ParameterRecord hue_;
    ParameterRecord saturation_;
    ParameterRecord lightness_;
};

// Flags A: depth at 2-3, function at 4; flags B: modes of "luminosity" at 1-2, "saturation"
// at 3-4, "hue" at 5-6, tail words at 7. Body: "input1", common tail, "hue", "saturation",
// "luminosity" (one word each).
std::unique_ptr<EngineNode> parseHsl(RecordReader& reader)
{
    NodeHeader header;
    header.depth = flagField(reader.flagsA(), 2);
    const uint8_t flagsB = reader.flagsB();
    uint32_t input = 0;
    ParameterRecord hue;
    ParameterRecord saturation;
    ParameterRecord lightness;
    if (!reader.nodeReference(input) || !readCommonTail(reader, flagBit(reader.flagsA(), 4), flagBit(flagsB, 7), header)
        || !readParameter(reader, flagField(flagsB, 5), 1, hue)
        || !readParameter(reader, flagField(flagsB, 3), 1, saturation)
        || !readParameter(reader, flagField(flagsB, 1), 1, lightness))
        return nullptr;
    return std::make_unique<HslNode>(header, input, hue, saturation, lightness);
}

// ---- Levels (30/31) ----------------------------------------------------------------------

class LevelsNode final : public EngineNode {
public:
    struct Fields {
        uint32_t input = 0;
        bool clamp = true;
        ParameterRecord inLow;
        ParameterRecord inHigh;
        ParameterRecord inMid;
        ParameterRecord outLow;
        ParameterRecord outHigh;
    };

    LevelsNode(const NodeHeader& header, const Fields& fields) : EngineNode(header), fields_(fields) {}
    bool readsPointwise() const override { return true; }

    EngineError render(NodeRenderContext& context) const override
    {
        LevelsSettings settings;
        settings.inLow = evaluateColorOrGray(context, header_, fields_.inLow, "levels", "levelinlow");
        settings.inHigh = evaluateColorOrGray(context, header_, fields_.inHigh, "levels", "levelinhigh");
        settings.inMid = evaluateColorOrGray(context, header_, fields_.inMid, "levels", "levelinmid");
        settings.outLow = evaluateColorOrGray(context, header_, fields_.outLow, "levels", "leveloutlow");
        settings.outHigh = evaluateColorOrGray(context, header_, fields_.outHigh, "levels", "levelouthigh");
        settings.clamp = fields_.clamp;
        return renderFromInputInPlace(context, header_, fields_.input,
                                      [&settings](const NodeImage& input, NodeImage& output) {
                                          renderLevels(input, settings, output);
                                      });
    }

private:
    Fields fields_;
};

// Flags A: "levelinlow" is a function at 0, tail words at 1, depth at 2-3, function at 4;
// flags B: "clampinterm" at 0, modes of "levelouthigh" at 1-2, "leveloutlow" at 3-4,
// "levelinmid" at 5-6, "levelinhigh" is a function at 7. Body: "input1", common tail, the
// five colour-or-gray values; the first two are always written (constants when not
// functions: their defaults stand in the record).
std::unique_ptr<EngineNode> parseLevels(RecordReader& reader)
{
    NodeHeader header;
    header.depth = flagField(reader.flagsA(), 2);
    const uint8_t flagsB = reader.flagsB();
    LevelsNode::Fields fields;
    fields.clamp = flagBit(flagsB, 0);
    if (!reader.nodeReference(fields.input)
        || !readCommonTail(reader, flagBit(reader.flagsA(), 4), flagBit(reader.flagsA(), 1), header)
        || !readColorOrGray(reader, flagBit(reader.flagsA(), 0) ? 2 : 1, fields.inLow)
        || !readColorOrGray(reader, flagBit(flagsB, 7) ? 2 : 1, fields.inHigh)
        || !readColorOrGray(reader, flagField(flagsB, 5), fields.inMid)
        || !readColorOrGray(reader, flagField(flagsB, 3), fields.outLow)
        || !readColorOrGray(reader, flagField(flagsB, 1), fields.outHigh))
        return nullptr;
    return std::make_unique<LevelsNode>(header, fields);
}

// ---- Dynamic gradient (38/39) ------------------------------------------------------------

class DynamicGradientNode final : public EngineNode {
public:
    DynamicGradientNode(const NodeHeader& header, uint32_t input, uint32_t gradient, bool repeat, bool column,
                        const ParameterRecord& coordinate)
        : EngineNode(header), input_(input), gradient_(gradient), repeat_(repeat), column_(column),
          coordinate_(coordinate)
    {
    }

    EngineError render(NodeRenderContext& context) const override
    {
        DynamicGradientSettings settings;
        settings.repeat = repeat_;
        settings.column = column_;
        settings.coordinate = evaluateParameter(context, coordinate_, "dyngradient", "coordinate")[0];
        EngineError error;
        std::optional<NodeImage> scratch;
        const NodeImage* input = requiredInputAtNodeSize(context, header_, input_, scratch, error);
        if (!input)
            return error;
        // The gradient is sampled in UV at its own size.
        const NodeImage* gradient = context.inputImage(gradient_);
        if (!gradient)
            return missingInputError(header_, gradient_);
        NodeImage* output = createNodeOutput(context, header_, error);
        if (!output)
            return error;
        renderDynamicGradient(*input, *gradient, settings, *output);
        return {};
    }

private:
    uint32_t input_;
    uint32_t gradient_;
    bool repeat_;
    bool column_;
    ParameterRecord coordinate_;
};

// Flags A: depth at 2-3, function at 4; flags B: "uvselector" at 3, mode of "coordinate" 1
// at 4 and 2 at 5, "addressingrepeat" at 6, tail words at 7. Body: "input1", "input2",
// common tail, "coordinate" (one word).
std::unique_ptr<EngineNode> parseDynamicGradient(RecordReader& reader)
{
    NodeHeader header;
    header.depth = flagField(reader.flagsA(), 2);
    const uint8_t flagsB = reader.flagsB();
    uint32_t input = 0;
    uint32_t gradient = 0;
    ParameterRecord coordinate;
    if (!reader.nodeReference(input) || !reader.nodeReference(gradient)
        || !readCommonTail(reader, flagBit(reader.flagsA(), 4), flagBit(flagsB, 7), header)
        || !readParameter(reader, flagMode(flagsB, 0x10, 0x20), 1, coordinate))
        return nullptr;
    return std::make_unique<DynamicGradientNode>(header, input, gradient, flagBit(flagsB, 6), flagBit(flagsB, 3),
                                                 coordinate);
}

// ---- Curve (44/45) -----------------------------------------------------------------------

class CurveNode final : public EngineNode {
public:
    CurveNode(const NodeHeader& header, uint32_t input, CurveSettings settings)
        : EngineNode(header), input_(input), settings_(std::move(settings))
    {
    }
    // An exposed curve draws its channels across the image.
    bool readsPointwise() const override { return !settings_.expose; }

    EngineError render(NodeRenderContext& context) const override
    {
        if (!settings_.expose)
            return renderFromInputInPlace(context, header_, input_, [this](const NodeImage& input, NodeImage& output) {
                renderCurve(&input, settings_, output);
            });
        // An exposed curve shows its channels and reads nothing.
        EngineError error;
        NodeImage* output = createNodeOutput(context, header_, error);
        if (!output)
            return error;
        renderCurve(nullptr, settings_, *output);
        return {};
    }

private:
    uint32_t input_;
    CurveSettings settings_;
};

// One channel of the curve piece: a u32 point count, then six f32 a point (x, y, left
// handle x, y, right handle x, y). Counts beyond the record's total are damage.
bool readCurveChannel(RecordReader& reader, PieceReader& piece, uint32_t& pointsLeft, std::vector<CurvePoint>& points)
{
    uint32_t count = 0;
    if (!piece.u32(count))
        return false;
    if (count > pointsLeft)
        return reader.fail(formatText("a curve channel of %u points where %u remain", count, pointsLeft));
    pointsLeft -= count;
    points.resize(count);
    for (CurvePoint& p : points) {
        piece.f32(p.x);
        piece.f32(p.y);
        piece.f32(p.leftX);
        piece.f32(p.leftY);
        piece.f32(p.rightX);
        piece.f32(p.rightY);
    }
    return reader.ok();
}

// Flags A: depth at 2-3, function at 4; flags B: exposed at 5, "addressingrepeat" at 6, tail
// words at 7. Body: "input1", u32 total point count n, the curve piece ((1 + 6n) words gray:
// one channel; (5 + 6n) colour: luminance, red, green, blue, alpha), common tail.
std::unique_ptr<EngineNode> parseCurve(RecordReader& reader)
{
    NodeHeader header;
    header.depth = flagField(reader.flagsA(), 2);
    const uint8_t flagsB = reader.flagsB();
    const bool color = reader.isColor();
    uint32_t input = 0;
    uint32_t total = 0;
    uint32_t pieceOffset = 0;
    reader.nodeReference(input);
    reader.u32(total);
    // The total bounds the piece's size: refuse counts whose piece could not fit anywhere.
    if (reader.ok() && total > (UINT32_MAX / 4 - 5) / 6)
        reader.fail(formatText("a curve of %u points", total));
    if (reader.ok())
        reader.pieceReference(pieceOffset, ((color ? 5u : 1u) + 6u * total) * 4u);
    if (!readCommonTail(reader, flagBit(reader.flagsA(), 4), flagBit(flagsB, 7), header))
        return nullptr;
    CurveSettings settings;
    settings.expose = flagBit(flagsB, 5);
    settings.repeat = flagBit(flagsB, 6);
    PieceReader piece(reader, pieceOffset);
    uint32_t pointsLeft = total;
    if (!readCurveChannel(reader, piece, pointsLeft, settings.luminance))
        return nullptr;
    if (color)
        for (std::vector<CurvePoint>& channel : settings.channel)
            if (!readCurveChannel(reader, piece, pointsLeft, channel))
                return nullptr;
    if (pointsLeft != 0) {
        reader.fail(formatText("curve channels hold %u of %u points", total - pointsLeft, total));
        return nullptr;
    }
    return std::make_unique<CurveNode>(header, input, std::move(settings));
}

} // namespace

std::unique_ptr<EngineNode> parsePointNode(RecordReader& reader)
{
    switch (reader.kind()) {
    case 0:
    case 1:
        return parseGradientMap(reader);
    case 2:
    case 3:
        return parseBlend(reader);
    case 29:
        return parseHsl(reader);
    case 30:
    case 31:
        return parseLevels(reader);
    case 38:
    case 39:
        return parseDynamicGradient(reader);
    case 44:
    case 45:
        return parseCurve(reader);
    default:
        reader.fail(formatText("kind %u is not a colour or value kind", reader.kind()));
        return nullptr;
    }
}

} // namespace Vornik::QuelmCpu
