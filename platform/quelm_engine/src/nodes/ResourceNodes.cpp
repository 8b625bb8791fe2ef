// Records of the kinds whose content comes from resources: SVG (10/11), bitmap (32/33) and
// text (34/35).
#include "platform/quelm_engine/src/QuelmHandle.h"
#include "platform/quelm_engine/src/native/FunctionRuntime.h" // QuelmHandle.h needs it complete
#include "platform/quelm_engine/src/NodeKinds.h"
#include "platform/quelm_engine/src/kernels/resources/BitmapDecode.h"
#include "platform/quelm_engine/src/kernels/resources/JpegDecode.h"
#include "platform/quelm_engine/src/kernels/resources/PngDecode.h"
#include "platform/quelm_engine/src/kernels/resources/ShapeRender.h"
#include "platform/quelm_engine/src/kernels/resources/TextRaster.h"
#include "platform/quelm_engine/src/kernels/point/UniformColor.h"
#include "platform/quelm_engine/src/nodes/NodeParsers.h"
#include "platform/quelm_engine/src/nodes/NodeRendering.h"
#include "platform/quelm_engine/src/nodes/RecordFlags.h"
#include "platform/quelm_engine/src/records/ReferenceChecks.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace Vornik::QuelmCpu {

namespace {

EngineError kernelError(const NodeHeader& header, QuelmStatus status, const std::string& what)
{
    const char* name = nodeKindName(header.kind);
    return engineError(status, formatText("node %u (kind %u, %s): %s", header.index, header.kind, name ? name : "unknown",
                                          what.c_str()),
                       {header.index, header.kind});
}

// Where a generator's background comes from: a node it reads, or a colour parameter.
struct Background {
    bool fromNode = false;
    uint32_t node = 0;
    ParameterRecord color;

    bool read(RecordReader& reader, uint32_t mode)
    {
        fromNode = mode == 3;
        return fromNode ? reader.nodeReference(node) : readColorOrGray(reader, mode, color);
    }

    // The background node's image (null, with the error, when it gives none) or the colour.
    bool resolve(NodeRenderContext& context, const NodeHeader& header, std::string_view filter, const NodeImage*& image,
                 Texel& value, EngineError& error) const
    {
        if (!fromNode) {
            value = evaluateColorOrGray(context, header, color, filter, "background");
            return true;
        }
        image = context.inputImage(node);
        if (!image)
            error = kernelError(header, QuelmStatus_NotComputed, formatText("node %u, which it reads, gives no image", node));
        return image != nullptr;
    }
};

// ---- SVG ---------------------------------------------------------------------------------

class SvgNode final : public EngineNode {
public:
    SvgNode(const NodeHeader& header, ShapeList&& shapes, bool fromPathInput, const Background& background)
        : EngineNode(header), shapes_(std::move(shapes)), fromPathInput_(fromPathInput), background_(background)
    {
    }

    EngineError render(NodeRenderContext& context) const override
    {
        if (fromPathInput_)
            return kernelError(header_, QuelmStatus_NotSupported,
                               "its shapes come from a path input, which the program never pushes");
        ShapeRenderSettings settings;
        settings.shapes = &shapes_;
        EngineError error;
        if (!background_.resolve(context, header_, "svg", settings.background, settings.backgroundColor, error))
            return error;
        NodeImage* output = createNodeOutput(context, header_, error);
        if (!output)
            return error;
        renderShapes(settings, *output);
        return {};
    }

private:
    ShapeList shapes_;
    bool fromPathInput_;
    Background background_;
};

// Flags A: depth at 3-4; flags B: function at 3, path input at 4, background mode at 5-6
// (3: a node), tail words at 7. Body: the shape list (or a path input), the common tail, the
// background.
std::unique_ptr<EngineNode> parseSvg(RecordReader& reader)
{
    NodeHeader header;
    header.depth = flagField(reader.flagsA(), 3);
    const bool fromPathInput = flagBit(reader.flagsB(), 4);
    ShapeList shapes;
    uint32_t slot = 0;
    if (fromPathInput ? !reader.inputSlot(slot) : !readShapeList(reader, shapes))
        return nullptr;
    Background background;
    if (!readCommonTail(reader, flagBit(reader.flagsB(), 3), flagBit(reader.flagsB(), 7), header)
        || !background.read(reader, flagField(reader.flagsB(), 5)))
        return nullptr;
    return std::make_unique<SvgNode>(header, std::move(shapes), fromPathInput, background);
}

// ---- Bitmap ------------------------------------------------------------------------------

constexpr uint32_t noBitmap = 0xFFFFFFFFu;

// Where a bitmap node's pixels come from.
struct BitmapSource {
    enum class Kind : uint8_t { None, Raw, Jpeg, Png, Input };
    Kind kind = Kind::None;
    // Raw, JPEG and PNG: the tail piece of the linked graph that holds them.
    uint32_t piece = 0;
    // Raw: pixels in the node's CPU format (cpuBitmapFormat), width x height.
    const uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    JpegStreams jpeg;
    PngFile png;
    // PNG: resized with the box filter (the node's nearest method) where the file is larger.
    bool pngBox = false;
    // Input: the parameter-block word and the input's four default words (a colour).
    uint32_t slot = 0;
    std::array<uint32_t, 4> defaultWords{};
};

class BitmapNode final : public EngineNode {
public:
    BitmapNode(const NodeHeader& header, const BitmapSource& source) : EngineNode(header), source_(source) {}

    std::optional<uint32_t> sourcePiece() const override
    {
        const bool stored = source_.kind == BitmapSource::Kind::Raw || source_.kind == BitmapSource::Kind::Jpeg ||
                            source_.kind == BitmapSource::Kind::Png;
        return stored ? std::optional<uint32_t>(source_.piece) : std::nullopt;
    }

    std::unique_ptr<NodeRows> rowsAt(uint32_t width, uint32_t height) const override;
    // A PNG file without an alpha channel (transparency chunks are not read): every alpha 1.
    bool opaqueAlpha(const std::function<bool(uint32_t)>&) const override
    {
        return source_.kind == BitmapSource::Kind::Png && (source_.png.colourType == 0 || source_.png.colourType == 2);
    }

    EngineError render(NodeRenderContext& context) const override
    {
        // Raw pixels at the node's size are already in its storage layout: the linked graph's
        // bytes serve as the result, without a copy of the whole image.
        const bool sameSize = context.width() == source_.width && context.height() == source_.height;
        if (source_.kind == BitmapSource::Kind::Raw && sameSize && context.viewOutput(header_.storage(), source_.pixels))
            return {};
        const NodeImage* pushed =
            source_.kind == BitmapSource::Kind::Input ? context.handle().pushedImage(source_.slot) : nullptr;
        if (source_.kind == BitmapSource::Kind::None || (source_.kind == BitmapSource::Kind::Input && !pushed))
            return renderUniform(context);
        EngineError error;
        NodeImage* output = createNodeOutput(context, header_, error);
        if (!output)
            return error;
        const ResizeMethod method =
            parameterDefault("bitmap", "resizemethod")[0] == 1.0f ? ResizeMethod::StretchNearest : ResizeMethod::StretchBilinear;
        switch (source_.kind) {
        case BitmapSource::Kind::Raw: {
            if (sameSize) {
                // Rows as they stand (the pixels were not aligned for a view).
                for (uint32_t y = 0; y < source_.height; ++y)
                    std::memcpy(output->row(y), source_.pixels + std::size_t{y} * output->rowBytes(), output->rowBytes());
                return {};
            }
            const std::optional<NodeImage> source = decodeRawBitmap(source_.pixels, source_.width, source_.height,
                                                                    cpuBitmapFormat(header_.color, header_.depth));
            if (!source)
                return kernelError(header_, QuelmStatus_OutOfMemory, "no memory for its bitmap");
            resizeInto(*source, method, *output);
            return {};
        }
        case BitmapSource::Kind::Jpeg: {
            std::string message;
            const std::optional<NodeImage> decoded = decodeJpeg(source_.jpeg, message);
            if (!decoded)
                return kernelError(header_, QuelmStatus_NotComputed, message);
            resizeInto(*decoded, method, *output);
            return {};
        }
        case BitmapSource::Kind::Png:
            return renderPng(context, *output, method);
        case BitmapSource::Kind::Input:
            resizeInto(*pushed, method, *output);
            return {};
        case BitmapSource::Kind::None:
            break; // rendered as one colour above
        }
        return {};
    }

private:
    // Without pixels, one colour held as one row: transparent black for a missing resource
    // (the cooker has reported it already), an input with nothing pushed its default words.
    EngineError renderUniform(NodeRenderContext& context) const
    {
        Texel color{0.0f, 0.0f, 0.0f, 0.0f};
        static_assert(sizeof color == sizeof source_.defaultWords);
        if (source_.kind == BitmapSource::Kind::Input)
            std::memcpy(color.data(), source_.defaultWords.data(), sizeof color);
        EngineError error;
        NodeImage* output = createUniformNodeOutput(context, header_, error);
        if (!output)
            return error;
        renderUniformColor(*output, {color});
        return {};
    }

    // A file at the node's size decodes straight into its result: colour nodes take RGBA8,
    // grey nodes the Gray16 of a grey file; such a file 2^n times the node's size is halved,
    // and one larger by another ratio or filter resized, as it is decoded, as the cook does.
    // The file's bytes may go back as the decode passes them: at 8192 x 8192 a noisy file is
    // as large as the image.
    EngineError renderPng(NodeRenderContext& context, NodeImage& output, ResizeMethod method) const
    {
        std::string message;
        const PngFile& file = source_.png;
        const std::optional<PngFit> fit = pngFitOf(output.width(), output.height());
        std::optional<NodeImage> decoded;
        if (!fit && !(decoded = NodeImage::create(file.width, file.height, StorageFormat::RGBA8)))
            return kernelError(header_, QuelmStatus_OutOfMemory, "no memory for its bitmap");
        if (!decodePngInto(file, fit ? output : *decoded, message,
                           [&context](std::size_t passed) { context.sourcePassed(passed); }, fit))
            return kernelError(header_, QuelmStatus_NotComputed, message);
        if (decoded)
            resizeInto(*decoded, method, output);
        return {};
    }

    // How the carried file comes to width x height as it is read; nothing where it is decoded
    // whole and then resized.
    std::optional<PngFit> pngFitOf(uint32_t width, uint32_t height) const
    {
        const StorageFormat format = header_.storage();
        const bool decodable =
            format == StorageFormat::RGBA8 || (format == StorageFormat::Gray16 && source_.png.colourType == 0);
        return decodable ? pngFit(source_.png, width, height, !source_.pngBox) : std::nullopt;
    }

    BitmapSource source_;
};

// A carried PNG file at its own size, halved to it or resized to it, decoded band by band for the
// node's reader.
class PngNodeRows final : public NodeRows {
public:
    PngNodeRows(const NodeHeader& header, const PngFile& file, const PngFit& fit)
        : header_(header), reader_(file, header.storage(), fit)
    {
    }

    EngineError read(NodeImage& out, uint32_t firstRow, uint32_t rows) override
    {
        std::string message;
        return reader_.read(out, firstRow, rows, message) ? EngineError{}
                                                          : kernelError(header_, QuelmStatus_NotComputed, message);
    }
    EngineError finish() override
    {
        std::string message;
        return reader_.finish(message) ? EngineError{} : kernelError(header_, QuelmStatus_NotComputed, message);
    }
    std::size_t passed() const override { return reader_.passed(); }
    bool readsAlone() const override { return true; }

private:
    NodeHeader header_;
    PngRowReader reader_;
};

std::unique_ptr<NodeRows> BitmapNode::rowsAt(uint32_t width, uint32_t height) const
{
    if (source_.kind != BitmapSource::Kind::Png || header_.hasFunction)
        return nullptr;
    const std::optional<PngFit> fit = pngFitOf(width, height);
    return fit ? std::make_unique<PngNodeRows>(header_, source_.png, *fit) : nullptr;
}

// A JPEG record of the alpha form whose alpha stream was empty holds one length only: its
// first stream then follows at once, and JPEG streams start with the bytes 0xFF 0xD8.
bool hasAlphaLength(const uint8_t* record, std::size_t size)
{
    return !(size >= 6 && record[4] == 0xFF && record[5] == 0xD8);
}

bool readStoredBitmap(RecordReader& reader, const NodeHeader& header, BitmapSource& source)
{
    uint32_t index = 0;
    if (!reader.u32(index))
        return false;
    const LinkedGraph& graph = reader.graph();
    if (index == noBitmap)
        return true;
    if (index >= graph.tailPieces.size())
        return reader.fail(formatText("its bitmap %u is not among the %zu bitmap pieces", index, graph.tailPieces.size()));
    const LinkedPiece piece = graph.tailPieces[index];
    const uint8_t* bytes = graph.bytes.data() + piece.offset;
    source.piece = index;
    if (flagBit(reader.flagsB(), 2)) {
        const bool withAlpha = !flagBit(reader.flagsA(), 0) && hasAlphaLength(bytes, piece.size);
        std::string error;
        uint32_t width = 0;
        uint32_t height = 0;
        if (!splitJpegRecord(bytes, piece.size, withAlpha, source.jpeg, error) ||
            !readJpegSize(source.jpeg, width, height, error))
            return reader.fail(error);
        source.kind = BitmapSource::Kind::Jpeg;
        return true;
    }
    if (flagBit(reader.flagsB(), 3)) {
        std::string error;
        if (!readPngHeader(bytes, piece.size, source.png, error))
            return reader.fail(error);
        source.kind = BitmapSource::Kind::Png;
        source.pngBox = flagBit(reader.flagsB(), 4);
        return true;
    }
    const LinkedNode& linked = reader.node();
    source.width = 1u << linked.widthLog2();
    source.height = 1u << linked.heightLog2();
    const uint64_t needed = uint64_t{source.width} * source.height * rawFormatBytes(cpuBitmapFormat(header.color, header.depth));
    if (needed > piece.size)
        return reader.fail(formatText("its %u x %u bitmap needs %llu bytes, its piece has %u", source.width, source.height,
                                      static_cast<unsigned long long>(needed), piece.size));
    source.kind = BitmapSource::Kind::Raw;
    source.pixels = bytes;
    return true;
}

// Flags A: JPEG without alpha at 0, function at 2, input form at 3, tail words at 4; flags B:
// JPEG at 2, PNG file at 3, its box filter at 4, depth at 6-7. Body: the input form's slot and four default words, or the index
// of the bitmap piece (0xFFFFFFFF: none); then the common tail.
std::unique_ptr<EngineNode> parseBitmap(RecordReader& reader)
{
    NodeHeader header;
    header.depth = flagField(reader.flagsB(), 6);
    header.color = reader.isColor();
    BitmapSource source;
    if (flagBit(reader.flagsA(), 3)) {
        source.kind = BitmapSource::Kind::Input;
        reader.inputSlot(source.slot);
        for (uint32_t& word : source.defaultWords)
            reader.u32(word);
    } else if (!readStoredBitmap(reader, header, source)) {
        return nullptr;
    }
    if (!readCommonTail(reader, flagBit(reader.flagsA(), 2), flagBit(reader.flagsA(), 4), header))
        return nullptr;
    return std::make_unique<BitmapNode>(header, source);
}

// ---- Text --------------------------------------------------------------------------------

struct TextRecord {
    bool textFromInput = false;
    uint32_t textSlot = 0;
    std::vector<uint32_t> text;
    bool fontFromInput = false;
    const uint8_t* font = nullptr; // null: no font
    uint32_t fontBytes = 0;
    uint32_t faceIndex = 0;
    Background background;
    ParameterRecord frontColor;
    ParameterRecord matrix;
    ParameterRecord position;
    ParameterRecord fontSize;
    uint32_t alignment = 0; // 3: the function
    FunctionRef alignmentFunction;
};

class TextNode final : public EngineNode {
public:
    TextNode(const NodeHeader& header, TextRecord&& record) : EngineNode(header), record_(std::move(record)) {}

    EngineError render(NodeRenderContext& context) const override
    {
        if (record_.fontFromInput)
            return kernelError(header_, QuelmStatus_NotSupported, "its font comes from an input, which the program never pushes");
        TextSettings settings;
        settings.font = record_.font;
        settings.fontBytes = record_.fontBytes;
        settings.faceIndex = record_.faceIndex;
        if (!record_.textFromInput)
            settings.text = record_.text;
        else if (const std::vector<uint32_t>* pushed = context.handle().pushedText(record_.textSlot))
            settings.text = codePointsOfUtf16(*pushed);
        settings.fontSize = evaluateParameter(context, record_.fontSize, "text", "fontsize")[0];
        const Value4 position = evaluateParameter(context, record_.position, "text", "position");
        settings.position = {position[0], position[1]};
        settings.matrix = evaluateParameter(context, record_.matrix, "text", "matrix22");
        settings.frontColor = evaluateColorOrGray(context, header_, record_.frontColor, "text", "frontcolor");
        settings.tiling = header_.tiling;
        if (record_.alignment == 3) {
            ParameterRecord alignment;
            alignment.mode = ParameterMode::Function;
            alignment.function = record_.alignmentFunction;
            settings.alignment = static_cast<uint32_t>(evaluateChoice(context, alignment, "text", "alignment", 2));
        } else {
            settings.alignment = record_.alignment;
        }
        EngineError error;
        if (!record_.background.resolve(context, header_, "text", settings.background, settings.backgroundColor, error))
            return error;
        NodeImage* output = createNodeOutput(context, header_, error);
        if (!output)
            return error;
        std::string message;
        if (!renderText(settings, *output, message))
            return kernelError(header_, QuelmStatus_NotComputed, message);
        return {};
    }

private:
    TextRecord record_;
};

// Either an input-parameter reference, or a word that is 0 (nothing) or a piece reference.
bool readOptionalPiece(RecordReader& reader, bool fromInput, uint32_t& slot, uint32_t& offset, uint32_t minSize)
{
    if (fromInput)
        return reader.inputSlot(slot);
    return reader.u32(offset) && (offset == 0 || checkPieceReference(reader, offset, minSize));
}

// Flags A: function at 0, tail words at 1, depth at 3-4, tiling in the first body byte;
// flags B: position mode at 0-1, matrix mode at 2-3, front colour mode at 4-5, background mode
// at 6-7 (3: a node). Body: [tiling | text/font input bits << 2 | alignment << 4 | font size
// mode << 6, 0, face index as u16]; the text (input, 0 or a character piece: count and codes);
// the font (input, 0 or a shared blob: identifier, length, bytes); the common tail;
// background; front colour; matrix; position; font size; the alignment's function when it is 3.
std::unique_ptr<EngineNode> parseText(RecordReader& reader)
{
    NodeHeader header;
    header.depth = flagField(reader.flagsA(), 3);
    uint8_t first[2] = {};
    uint16_t faceIndex = 0;
    if (!reader.bytes(first, sizeof first) || !reader.u16(faceIndex))
        return nullptr;
    header.tiling = first[0] & 3u;
    const uint32_t inputBits = (first[0] >> 2) & 3u;
    const uint32_t alignment = (first[0] >> 4) & 3u;
    const uint32_t fontSizeMode = (first[0] >> 6) & 3u;
    const uint8_t flagsB = reader.flagsB();
    const uint32_t positionMode = flagField(flagsB, 0);
    const uint32_t matrixMode = flagField(flagsB, 2);
    const uint32_t frontMode = flagField(flagsB, 4);

    TextRecord record;
    record.faceIndex = faceIndex;
    record.textFromInput = (inputBits & 2u) != 0;
    record.fontFromInput = (inputBits & 1u) != 0;
    const AlignedBytes& bytes = reader.graph().bytes;
    uint32_t textPiece = 0;
    if (!readOptionalPiece(reader, record.textFromInput, record.textSlot, textPiece, 4))
        return nullptr;
    if (textPiece != 0) {
        PieceReader characters(reader, textPiece);
        uint32_t count = 0;
        if (!characters.u32(count) || count > (bytes.size() - textPiece - 4) / 4) {
            reader.fail(formatText("its text of %u characters runs past the buffer", count));
            return nullptr;
        }
        record.text.resize(count);
        for (uint32_t& code : record.text)
            characters.u32(code);
    }
    uint32_t fontPiece = 0;
    uint32_t fontSlot = 0;
    if (!readOptionalPiece(reader, record.fontFromInput, fontSlot, fontPiece, 8))
        return nullptr;
    if (fontPiece != 0) {
        PieceReader blob(reader, fontPiece);
        uint32_t identifier = 0;
        uint32_t length = 0;
        const uint8_t* data = nullptr;
        if (!blob.u32(identifier) || !blob.u32(length) || !blob.view(data, length))
            return nullptr;
        record.font = data;
        record.fontBytes = length;
    }
    if (!readCommonTail(reader, flagBit(reader.flagsA(), 0), flagBit(reader.flagsA(), 1), header)
        || !record.background.read(reader, flagField(flagsB, 6)))
        return nullptr;
    // The four-byte colour form is told by the linker's whole argument being 3: front colour
    // mode 3 with every later field of the word 0.
    const bool frontBytes = reader.isColor() && frontMode == 3 && positionMode == 0 && matrixMode == 0 &&
                            fontSizeMode == 0 && alignment == 0;
    if (!readColorOrGray(reader, frontBytes ? 3u : (frontMode == 3 ? 7u : frontMode), record.frontColor)
        || !readParameter(reader, matrixMode, 4, record.matrix) || !readParameter(reader, positionMode, 2, record.position)
        || !readParameter(reader, fontSizeMode, 1, record.fontSize))
        return nullptr;
    record.alignment = alignment;
    if (alignment == 3 && !reader.function(record.alignmentFunction))
        return nullptr;
    return std::make_unique<TextNode>(header, std::move(record));
}

} // namespace

std::unique_ptr<EngineNode> parseResourceNode(RecordReader& reader)
{
    switch (reader.kind()) {
    case 10:
    case 11: return parseSvg(reader);
    case 32:
    case 33: return parseBitmap(reader);
    case 34:
    case 35: return parseText(reader);
    default:
        reader.fail(formatText("kind %u is not a resource kind", reader.kind()));
        return nullptr;
    }
}

} // namespace Vornik::QuelmCpu
