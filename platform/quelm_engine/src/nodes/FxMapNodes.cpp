// Records of the FX-map kinds (8/9): the node record, its tree of pattern nodes (pieces that
// reference their children), and the node that evaluates the tree and draws its patterns.
#include "platform/quelm_engine/src/image/TiledView.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapEvaluation.h"
#include "platform/quelm_engine/src/kernels/fxmaps/FxMapRaster.h"
#include "platform/quelm_engine/src/nodes/NodeParsers.h"
#include "platform/quelm_engine/src/nodes/NodeRendering.h"
#include "platform/quelm_engine/src/nodes/RecordFlags.h"
#include "platform/quelm_engine/src/records/ReferenceChecks.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace Vornik::QuelmCpu {

namespace {

// Form bytes of the tree-node records (byte 0); quadrants use the values below 32.
constexpr uint8_t formTwoWaySwitch = 32;
constexpr uint8_t formNWaySwitch = 64;
constexpr uint8_t formIteration = 96;
constexpr uint8_t formIterationCounted = 112;
// Quadrant form bits: native code, constant block, shaped (size or rotation not default);
// bit 7 marks a quadrant blended by Alpha Blend.
constexpr uint8_t formCode = 8;
constexpr uint8_t formBlock = 4;
constexpr uint8_t formShaped = 16;
constexpr uint8_t formAlphaBlend = 128;
// Quadrant pattern-flag bits (byte 2).
constexpr uint8_t patternDynamic = 4;   // the image index or the seed became a function
constexpr uint8_t patternNotFour = 8;   // one child slot (a single child or none)
constexpr uint8_t patternMax = 16;      // blending bit set: max, or Alpha Blend where the form says so
constexpr uint32_t constantBlockBytes = 64;
constexpr uint32_t manyImages = 256;    // kept inputs from which every quadrant's index is a function

// Reads the tree of one FX-map record into an FxMapTree. Tree nodes are pieces; a piece
// reached twice is parsed once.
class TreeParser {
public:
    TreeParser(RecordReader& record, bool nativeForm, uint32_t keptImages)
        : record_(record), nativeForm_(nativeForm), keptImages_(keptImages)
    {
    }

    bool parse(uint32_t rootOffset, FxMapTree& tree)
    {
        tree_ = &tree;
        if (rootOffset != 0 && !node(rootOffset, 0, tree.root))
            return false;
        std::string error;
        if (!tree.check(error))
            return record_.fail(error);
        return true;
    }

private:
    bool node(uint32_t offset, uint32_t nesting, int32_t& index);
    bool child(PieceReader& piece, uint32_t nesting, int32_t& index);
    bool function(PieceReader& piece, FunctionRef& ref);
    bool quadrant(PieceReader& piece, uint8_t form, uint8_t parameterFlags, uint8_t pattern, uint8_t byte3,
                  uint32_t nesting, FxQuadrant& q);
    bool nativeParameters(uint32_t slot, uint8_t form, FxQuadrant& q);
    bool programParameters(uint32_t slot, uint8_t form, uint8_t parameterFlags, uint8_t pattern, uint8_t byte3,
                           FxQuadrant& q);

    RecordReader& record_;
    bool nativeForm_;
    uint32_t keptImages_;
    FxMapTree* tree_ = nullptr;
    std::map<uint32_t, int32_t> parsed_; // piece offset -> node index
};

bool TreeParser::function(PieceReader& piece, FunctionRef& ref)
{
    return piece.u32(ref.offset) && checkFunctionReference(record_, ref);
}

bool TreeParser::child(PieceReader& piece, uint32_t nesting, int32_t& index)
{
    uint32_t offset = 0;
    index = -1;
    if (!piece.u32(offset))
        return false;
    return offset == 0 || node(offset, nesting + 1, index);
}

bool TreeParser::node(uint32_t offset, uint32_t nesting, int32_t& index)
{
    if (const auto found = parsed_.find(offset); found != parsed_.end()) {
        index = found->second;
        return true;
    }
    if (nesting >= FxMapTree::maxNesting)
        return record_.fail(formatText("its FX-map tree nests more than %u nodes deep", FxMapTree::maxNesting));
    if (!checkPieceReference(record_, offset, 8))
        return false;
    index = static_cast<int32_t>(tree_->nodes.size());
    parsed_.emplace(offset, index);
    tree_->nodes.emplace_back();
    FxTreeNode built;
    PieceReader piece(record_, offset);
    uint8_t header[4] = {};
    if (!piece.bytes(header, 4))
        return false;
    const uint8_t form = header[0];
    switch (form) {
    case formTwoWaySwitch: {
        // Slots: the two children, then the selector.
        built.kind = FxTreeNode::Kind::Switch;
        built.select.twoWay = true;
        built.select.children.assign(2, -1);
        if (!child(piece, nesting, built.select.children[0]) || !child(piece, nesting, built.select.children[1])
            || !function(piece, built.select.selector))
            return false;
        break;
    }
    case formNWaySwitch: {
        // Byte 3 the child count; slots: the selector, then the children.
        built.kind = FxTreeNode::Kind::Switch;
        built.select.children.assign(header[3], -1);
        if (!function(piece, built.select.selector))
            return false;
        for (int32_t& c : built.select.children)
            if (!child(piece, nesting, c))
                return false;
        break;
    }
    case formIteration:
    case formIterationCounted: {
        // Slots: the second child, the first child, then (counted form) the count function;
        // otherwise byte 3 is the count.
        built.kind = FxTreeNode::Kind::Iteration;
        FxIteration& it = built.iteration;
        it.count = header[3];
        if (!child(piece, nesting, it.second) || !child(piece, nesting, it.first))
            return false;
        if (form == formIterationCounted) {
            it.countIsFunction = true;
            if (!function(piece, it.countFunction))
                return false;
        }
        break;
    }
    default: {
        const uint8_t quadrantForm = form & uint8_t(~formAlphaBlend);
        if (quadrantForm >= formTwoWaySwitch)
            return record_.fail(formatText("its FX-map tree node at offset %u has the unknown form %u", offset, form));
        built.kind = FxTreeNode::Kind::Quadrant;
        if (!quadrant(piece, quadrantForm, header[1], header[2], header[3], nesting, built.quadrant))
            return false;
        if (form & formAlphaBlend)
            built.quadrant.blend = FxBlend::Alpha;
        break;
    }
    }
    tree_->nodes[std::size_t(index)] = std::move(built);
    return true;
}

bool TreeParser::quadrant(PieceReader& piece, uint8_t form, uint8_t parameterFlags, uint8_t pattern, uint8_t byte3,
                          uint32_t nesting, FxQuadrant& q)
{
    q.slots = fxDefaultSlots();
    q.patternClass = static_cast<FxPatternClass>(pattern & 3u);
    if (q.patternClass != FxPatternClass::None && q.patternClass != FxPatternClass::Shape
        && q.patternClass != FxPatternClass::Image)
        return record_.fail("an FX-map quadrant has the unknown pattern class 3");
    q.patternByte = byte3;
    q.blend = (pattern & patternMax) != 0 ? FxBlend::Max : FxBlend::AddSub;
    if (q.patternClass == FxPatternClass::Image) {
        const uint32_t filtering = flagField(pattern, 6);
        q.imageFiltering = filtering > 2 ? FxImageFiltering::Nearest : static_cast<FxImageFiltering>(filtering);
        q.imagePremultiplied = flagBit(pattern, 5);
    }
    uint32_t slot = 0;
    if (!piece.u32(slot))
        return false;
    if (nativeForm_ ? !nativeParameters(slot, form, q)
                    : !programParameters(slot, form, parameterFlags, pattern, byte3, q))
        return false;
    // Four child slots, or one: a single child repeated into the four, or none.
    if (!(pattern & patternNotFour)) {
        q.childCount = 4;
        for (int32_t& c : q.children)
            if (!child(piece, nesting, c))
                return false;
        return true;
    }
    if (!child(piece, nesting, q.children[0]))
        return false;
    q.childCount = q.children[0] >= 0 ? 1 : 0;
    return true;
}

// Native form: slot 4 is the offset of compiled code writing every slot, or a piece
// reference to the 64-byte constant block (the slots as words), or 0 for the defaults.
bool TreeParser::nativeParameters(uint32_t slot, uint8_t form, FxQuadrant& q)
{
    if (form & formCode) {
        q.hasCode = true;
        q.code.offset = slot;
        return checkFunctionReference(record_, q.code);
    }
    if (form & formBlock) {
        if (!checkPieceReference(record_, slot, constantBlockBytes))
            return false;
        PieceReader block(record_, slot);
        for (uint32_t& word : q.slots)
            if (!block.u32(word))
                return false;
        return true;
    }
    if ((form & ~formShaped) != 0 || slot != 0)
        return record_.fail(
            formatText("an FX-map quadrant has the form %u, which the native form does not write", form));
    return true;
}

// Program form: slot 4 references a block holding, in order, the rotated extent (when
// shaped), colour (G), branch offset (B), frame offset (C), size (D), rotation (E),
// variation (F), each a constant (mode 1) or a function (mode 2), then the image-index
// function when one was written. G and B are form bits 2-3 and 0-1, C to F the parameter
// flags (bits 6-7, 4-5, 2-3, 0-1).
bool TreeParser::programParameters(uint32_t slot, uint8_t form, uint8_t parameterFlags, uint8_t pattern, uint8_t byte3,
                                   FxQuadrant& q)
{
    if (slot == 0)
        return true;
    if (!checkPieceReference(record_, slot, 4))
        return false;
    PieceReader block(record_, slot);
    const bool shaped = (form & formShaped) != 0;
    const uint32_t g = flagField(form, 2), b = flagField(form, 0);
    const uint32_t c = flagField(parameterFlags, 6), d = flagField(parameterFlags, 4), e = flagField(parameterFlags, 2),
                   f = flagField(parameterFlags, 0);
    if (shaped && !block.skip(8))
        return false;
    const bool color = record_.isColor();
    auto value = [&](uint32_t mode, uint32_t firstSlot, uint32_t words, FunctionPurpose purpose) {
        if (mode == 1) {
            for (uint32_t i = 0; i < words; ++i)
                if (!block.u32(q.slots[firstSlot + i]))
                    return false;
        } else if (mode == 2) {
            FxSlotFunction function;
            function.purpose = purpose;
            function.firstSlot = uint8_t(firstSlot);
            function.lanes = uint8_t(words);
            if (!block.u32(function.function.offset) || !checkFunctionReference(record_, function.function))
                return false;
            q.functions.push_back(function);
        }
        return true;
    };
    // Colour: four words on colour kinds, the gray value (slot 3) on gray ones. Mode 3 is the
    // four-byte colour only when nothing else of the quadrant was given (the whole argument
    // was 3); otherwise it wrote nothing.
    if (g == 3) {
        if (color && b == 0 && (parameterFlags & 0xFCu) == 0) {
            uint8_t bytes[4] = {};
            if (!block.bytes(bytes, 4))
                return false;
            for (uint32_t i = 0; i < 4; ++i)
                q.slots[FxSlot::colour + i] = std::bit_cast<uint32_t>(float(bytes[i]) / 255.0f);
        }
    } else if (!value(g, color ? FxSlot::colour : FxSlot::colour + 3, color ? 4 : 1, FunctionPurpose::QuadrantColour)) {
        return false;
    }
    if (!value(b, FxSlot::branchOffset, 2, FunctionPurpose::QuadrantBranchOffset)
        || !value(c, FxSlot::frameOffset, 2, FunctionPurpose::QuadrantFrameOffset)
        || !value(d, FxSlot::size, 2, FunctionPurpose::QuadrantPatternSize)
        || !value(e, FxSlot::rotation, 1, FunctionPurpose::QuadrantRotation)
        || !value(f, FxSlot::variation, 1, FunctionPurpose::QuadrantSupplement))
        return false;
    // The image index follows as a function when the pattern flags say something became one
    // and it is the index: always for a block without values (it holds just that function),
    // with more than 255 kept inputs (every index is a function then), and for an image
    // pattern whose record byte gives no index.
    const bool noValues = !shaped && g == 0 && b == 0 && parameterFlags == 0;
    const bool imageFunction =
        (pattern & patternDynamic)
        && (noValues || keptImages_ >= manyImages || ((pattern & 3u) == 2 && byte3 == 0));
    return !imageFunction || value(2, FxSlot::imageIndex, 1, FunctionPurpose::QuadrantImageIndex);
}

// The runtime's functions for one evaluation of the tree: bound once each, called against a
// copy of the master parameter block with the quadrant's class-0 words.
class RuntimeFxFunctions final : public FxMapFunctions {
public:
    RuntimeFxFunctions(const FunctionRuntime& runtime, const FunctionSamplers& samplers, const uint32_t* master,
                       uint32_t words)
        : runtime_(runtime), samplers_(samplers),
          block_(static_cast<uint32_t*>(std::aligned_alloc(16, (std::size_t(words) * 4 + 15) / 16 * 16)))
    {
        if (block_)
            std::memcpy(block_.get(), master, std::size_t(words) * 4);
    }

    EngineError run(FunctionRef function, FunctionPurpose purpose, const FxMapClassWords& words, uint32_t& seed,
                    std::array<uint32_t, FxSlot::count>& outputs) override
    {
        if (!block_)
            return engineError(QuelmStatus_OutOfMemory, "no memory for the FX-map's parameter block");
        auto& bound = bound_[{function.offset, uint32_t(purpose)}];
        if (!bound) {
            EngineError error = runtime_.bind(function, purpose, samplers_, bound);
            if (!error.ok())
                return error;
        }
        uint32_t* block = block_.get();
        block[depthWord] = std::bit_cast<uint32_t>(words.depth);
        block[depthPow2Word] = std::bit_cast<uint32_t>(words.depthPow2);
        block[numberWord] = std::bit_cast<uint32_t>(words.number);
        block[posWord] = std::bit_cast<uint32_t>(words.posX);
        block[posWord + 1] = std::bit_cast<uint32_t>(words.posY);
        FunctionResult result;
        EngineError error = bound->call(block, seed, result);
        if (!error.ok())
            return error;
        seed = result.seed;
        static_assert(FunctionResult::outputWords == FxSlot::count);
        outputs = result.outputs;
        return {};
    }

private:
    // Class-0 words of the quadrant variables.
    static constexpr uint32_t posWord = 8;
    static constexpr uint32_t numberWord = 10;
    static constexpr uint32_t depthPow2Word = 11;
    static constexpr uint32_t depthWord = 12;

    struct FreeBlock {
        void operator()(uint32_t* words) const { std::free(words); }
    };

    const FunctionRuntime& runtime_;
    const FunctionSamplers& samplers_;
    std::unique_ptr<uint32_t[], FreeBlock> block_; // 16-byte aligned, as calls require
    std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<BoundFunction>> bound_;
};

std::optional<NodeImage> copyOf(const NodeImage& image)
{
    std::optional<NodeImage> copy = NodeImage::create(image.width(), image.height(), image.format());
    if (copy)
        for (uint32_t y = 0; y < image.height(); ++y)
            std::memcpy(copy->row(y), image.row(y), image.rowBytes());
    return copy;
}

struct FxMapRecord {
    FxMapTree tree;
    bool culling = false;
    std::vector<uint32_t> samplerInputs; // inputs the tree's functions sample, in sampler order
    std::vector<uint32_t> images;        // kept image inputs, by image index
    bool backgroundNode = false;
    uint32_t background = 0;
    ParameterRecord backgroundColour;
    ParameterRecord hurst;
    ParameterRecord opacityMultiplier;
    ParameterRecord renderRegion;
    ParameterRecord tilingRegion;
    uint32_t parameterWords = 0;
    bool mipmapped = false; // some image pattern filters with mipmaps
};

class FxMapNode final : public EngineNode {
public:
    FxMapNode(const NodeHeader& header, FxMapRecord record) : EngineNode(header), record_(std::move(record)) {}

    EngineError render(NodeRenderContext& context) const override
    {
        FxMapEvaluationSettings evaluation;
        evaluation.color = header_.color;
        evaluation.hurst = evaluateParameter(context, record_.hurst, "fxmaps", "hurst")[0];
        evaluation.opacityMultiplier =
            evaluateParameter(context, record_.opacityMultiplier, "fxmaps", "opacitymult")[0];
        evaluation.tilingRegion = evaluateParameter(context, record_.tilingRegion, "fxmaps", "tilingroi");
        evaluation.culling = record_.culling;
        evaluation.imageCount = uint32_t(record_.images.size());
        evaluation.stopRequested = [&context] { return context.stopRequested(); };

        FxMapRasterSettings raster;
        raster.tiling = header_.tiling;
        raster.renderRegion = evaluateParameter(context, record_.renderRegion, "fxmaps", "renderroi");
        raster.stopRequested = evaluation.stopRequested;
        if (record_.backgroundNode) {
            raster.background = context.inputImage(record_.background);
            if (!raster.background)
                return missingInputError(header_, record_.background);
        } else {
            raster.backgroundColour =
                evaluateColorOrGray(context, header_, record_.backgroundColour, "fxmaps", "background");
        }

        // Samplers of the tree's functions, and the images of image patterns.
        std::vector<TiledView> views;
        views.reserve(record_.samplerInputs.size());
        for (uint32_t input : record_.samplerInputs) {
            const NodeImage* image = context.inputImage(input);
            if (!image)
                return missingInputError(header_, input);
            std::string error;
            std::optional<TiledView> view = TiledView::create(*image, false, error);
            if (!view)
                return engineError(QuelmStatus_NotComputed, formatText("node %u: %s", header_.index, error.c_str()),
                                   {header_.index});
            views.push_back(std::move(*view));
        }
        std::vector<const TiledView*> viewPointers;
        for (const TiledView& view : views)
            viewPointers.push_back(&view);
        const FunctionSamplers samplers{viewPointers.data(), uint32_t(viewPointers.size())};

        std::vector<MipChain> chains;
        chains.reserve(record_.images.size());
        for (uint32_t input : record_.images) {
            FxPatternImage pattern;
            pattern.image = context.inputImage(input);
            if (!pattern.image)
                return missingInputError(header_, input);
            if (record_.mipmapped) {
                std::optional<NodeImage> copy = copyOf(*pattern.image);
                std::optional<MipChain> chain = copy ? MipChain::build(std::move(*copy)) : std::nullopt;
                if (!chain)
                    return engineError(QuelmStatus_OutOfMemory,
                                       formatText("node %u: no memory for the mip levels of node %u", header_.index,
                                                  input),
                                       {header_.index, input});
                chains.push_back(std::move(*chain));
                pattern.mips = &chains.back();
            }
            raster.images.push_back(pattern);
        }

        std::vector<FxPatternInstance> instances;
        RuntimeFxFunctions functions(context.functions(), samplers, context.parameterBlock(), record_.parameterWords);
        EngineError error = rootSeed(functions, evaluation.seed);
        if (error.ok())
            error = evaluateFxMap(record_.tree, evaluation, functions, instances);
        if (!error.ok()) {
            error.message = formatText("node %u: %s", header_.index, error.message.c_str());
            return error;
        }
        NodeImage* output = createNodeOutput(context, header_, error);
        if (!output)
            return error;
        return rasteriseFxMap(instances, raster, *output);
    }

private:
    // The node's seed travels in the "hurst" function (a constant one where "hurst" is a
    // constant): the seed it leaves from 0 is the one the tree's root inherits.
    EngineError rootSeed(FxMapFunctions& functions, uint32_t& seed) const
    {
        seed = 0;
        if (record_.hurst.mode != ParameterMode::Function)
            return {};
        std::array<uint32_t, FxSlot::count> lanes{};
        return functions.run(record_.hurst.function, FunctionPurpose::Parameter, FxMapClassWords{}, seed, lanes);
    }

    FxMapRecord record_;
};

// A value processor among the dependencies gives a value, not an image: it is what the
// tree's functions read, not a node reference of the record.
bool givesValue(const LinkedNode& node)
{
    return (node.kind == 40 || node.kind == 41) && (node.flagsB >> 5) != 0;
}

// Bytes of a parameter of the record's tail: mode 1 the words, mode 2 a function reference.
uint32_t parameterBytes(uint32_t mode, uint32_t words)
{
    return mode == 1 ? 4 * words : mode == 2 ? 4 : 0;
}

// Whether "background" is a node reference. The record writes nothing for its mode 0 and a
// node reference for a connected background, and both leave flags B bits 4-5 clear. In
// order: a dependency read neither as a sampled input, nor as an image, nor for a value is
// the background; else the root tree node, which the linker places right behind the record,
// shows where the record ends (4 bytes later with a node reference); else (a shared tree
// placed elsewhere, or none) the next word naming a node the record reads is taken for one.
bool backgroundIsNode(RecordReader& reader, const FxMapRecord& record, uint8_t recordFlags, uint32_t root)
{
    if (flagField(reader.flagsB(), 4) != 0)
        return false;
    const LinkedGraph& graph = reader.graph();
    const LinkedNode& self = reader.node();
    auto listed = [&](uint32_t node) {
        return std::find(record.samplerInputs.begin(), record.samplerInputs.end(), node) != record.samplerInputs.end()
               || std::find(record.images.begin(), record.images.end(), node) != record.images.end();
    };
    for (uint32_t k = 0; k < self.dependencyCount; ++k) {
        const uint32_t dependency = graph.dependencies[self.firstDependency + k];
        if (!listed(dependency) && !givesValue(graph.nodes[dependency]))
            return true;
    }
    const uint32_t at = reader.position();
    const uint32_t rest = parameterBytes(flagField(reader.flagsB(), 6), 1)
                          + (flagBit(reader.flagsB(), 2) || flagBit(reader.flagsB(), 3) ? 4 : 0)
                          + parameterBytes(flagField(recordFlags, 5), 4) + parameterBytes(flagField(recordFlags, 3), 4);
    if (root != 0 && uint64_t(root) == uint64_t(at) + rest)
        return false;
    if (root != 0 && uint64_t(root) == uint64_t(at) + 4 + rest)
        return true;
    uint32_t next = 0;
    if (at > graph.bytes.size() || graph.bytes.size() - at < 4)
        return false;
    std::memcpy(&next, graph.bytes.data() + at, 4);
    return listed(next);
}

// Record: one byte [culling at 0, sampled inputs at 1, function at 2, "tilingroi" mode at
// 3-4, "renderroi" mode at 5-6, tail words at 7], a zero byte, u16 kept image inputs, the
// root tree node (piece reference or 0), the common tail, the sampled inputs (u32 count and
// node references) when bit 1 is set, the kept image inputs, "background" (node reference,
// or colour-or-gray of flags B bits 4-5), "hurst" (flags B bits 6-7), "opacitymult" (flags
// B bit 2 a float, bit 3 a function), "renderroi", "tilingroi". Flags A: depth at 3-4;
// flags B: tiling at 0-1.
std::unique_ptr<EngineNode> parseFxMap(RecordReader& reader)
{
    NodeHeader header;
    header.depth = flagField(reader.flagsA(), 3);
    header.tiling = flagField(reader.flagsB(), 0);
    FxMapRecord record;
    uint8_t flags = 0;
    uint8_t zero = 0;
    uint16_t kept = 0;
    uint32_t root = 0;
    if (!reader.u8(flags) || !reader.u8(zero) || !reader.u16(kept) || !reader.u32(root)
        || !readCommonTail(reader, flagBit(flags, 2), flagBit(flags, 7), header))
        return nullptr;
    record.culling = flagBit(flags, 0);
    if (flagBit(flags, 1)) {
        uint32_t count = 0;
        if (!reader.u32(count))
            return nullptr;
        if (count > reader.node().dependencyCount) {
            reader.fail(
                formatText("its FX-map samples %u inputs of %u dependencies", count, reader.node().dependencyCount));
            return nullptr;
        }
        record.samplerInputs.resize(count);
        for (uint32_t& input : record.samplerInputs)
            if (!reader.nodeReference(input))
                return nullptr;
    }
    record.images.resize(kept);
    for (uint32_t& image : record.images)
        if (!reader.nodeReference(image))
            return nullptr;
    record.backgroundNode = backgroundIsNode(reader, record, flags, root);
    if (record.backgroundNode ? !reader.nodeReference(record.background)
                              : !readColorOrGray(reader, flagField(reader.flagsB(), 4), record.backgroundColour))
        return nullptr;
    const uint32_t opacityMode = flagBit(reader.flagsB(), 3) ? 2 : flagBit(reader.flagsB(), 2) ? 1 : 0;
    if (!readWordOrFunction(reader, flagField(reader.flagsB(), 6), record.hurst)
        || !readWordOrFunction(reader, opacityMode, record.opacityMultiplier)
        || !readParameter(reader, flagField(flags, 5), 4, record.renderRegion)
        || !readParameter(reader, flagField(flags, 3), 4, record.tilingRegion))
        return nullptr;
    record.parameterWords = reader.graph().parameterWords();

    TreeParser trees(reader, reader.graph().target.codeGenEnabled, kept);
    if (root != 0 && !trees.parse(root, record.tree))
        return nullptr;
    for (const FxTreeNode& node : record.tree.nodes)
        record.mipmapped = record.mipmapped
                           || (node.kind == FxTreeNode::Kind::Quadrant
                               && node.quadrant.patternClass == FxPatternClass::Image
                               && node.quadrant.imageFiltering == FxImageFiltering::BilinearMipmaps);
    return std::make_unique<FxMapNode>(header, std::move(record));
}

} // namespace

std::unique_ptr<EngineNode> parseFxMapNode(RecordReader& reader)
{
    if (reader.kind() != 8 && reader.kind() != 9) {
        reader.fail(formatText("kind %u is not an FX-map kind", reader.kind()));
        return nullptr;
    }
    return parseFxMap(reader);
}

} // namespace Vornik::QuelmCpu
