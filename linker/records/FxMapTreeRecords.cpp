// FX-map nodes (kinds 8/9): the node record and its tree of pattern nodes, one small
// record per tree node, shared subtrees written once, image indices renumbered.
#include "linker/records/FxMapTreeRecords.h"

#include "linker/core/LinkFailure.h"
#include "linker/core/LinkSettings.h"
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/output/Piece.h"
#include "linker/output/PieceWriter.h"
#include "linker/passes/PassContext.h"
#include "linker/records/FunctionWriter.h"
#include "linker/records/NativeFunctionCompiler.h"
#include "linker/records/NodeWriter.h"
#include "linker/records/ParamCursor.h"
#include "package/io/assembly/ParameterBlockReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

namespace Dyx::Linker::Detail {

// Width and height of the upright box around a w by h rectangle turned by turns, in full turns. In
// the general case each axis takes the larger reach of two neighbouring corners; the other two
// mirror them. For w 2, h 1 and 0.125 turns, sine and cosine are about 0.707, so both extents come
// to about 2.121.
PatternExtent rotatedExtent(float w, float h, float turns)
{
    // Half turns and quarter turns skip the trigonometry, so these common angles give exact
    // extents with no rounding from sine and cosine. fmod keeps the sign, hence the fabs: -0.75
    // leaves -0.25 and still counts as a quarter turn, which swaps the sides.
    const float e = std::fmod(turns, 0.5f);
    if (e == 0.0f)
        return {std::fabs(w), std::fabs(h)};
    if (std::fabs(e) == 0.25f)
        return {std::fabs(h), std::fabs(w)};
    const float a = 2.0f * std::numbers::pi_v<float> * turns;
    const float s = std::sin(a);
    const float c = std::cos(a);
    return {std::max(std::fabs(h * s - w * c), std::fabs(w * c + h * s)),
            std::max(std::fabs(w * s + h * c), std::fabs(h * c - w * s))};
}

namespace {

// Walks the pieces depth first along their references and replaces each marked image byte by its
// new number. A new number is handed out at the first meeting of an old one, so the numbering
// follows the order of this walk.
void renumberImagesOfPiece(Piece& piece, std::vector<int32_t>& map, uint32_t& count, std::set<const Piece*>& visited)
{
    // A shared subtree is reachable through several parents; one visit is enough, as its image
    // bytes are already rewritten and their references dropped.
    if (!visited.insert(&piece).second)
        return;
    size_t i = 0;
    while (i < piece.refs.size()) {
        const PieceRef ref = piece.refs[i];
        if (ref.kind == PieceRef::PieceKind) {
            renumberImagesOfPiece(*reinterpret_cast<Piece*>(ref.value), map, count, visited);
            ++i;
            continue;
        }
        if (ref.kind != ImageIndexReference) {
            ++i;
            continue;
        }
        // The old number is read from the finished piece itself and the new one written over the
        // same byte, so the piece keeps its size and later offsets stay valid.
        PieceWriter patch;
        patch.attach(piece);
        patch.skip(ref.offset);
        const uint8_t old = piece.data()[ref.offset];
        uint8_t renumbered = 0;
        // An index beyond the input list gets 0 and takes no new number, so damaged data cannot
        // index past the map.
        if (old < map.size()) {
            if (map[old] < 0)
                map[old] = int32_t(count++);
            renumbered = uint8_t(map[old]);
        }
        patch.put8(renumbered);
        patch.detach();
        // An image reference only marks the byte for this pass, so it is removed once used. The
        // last reference moves into its place and i stays put, so that the moved one is examined
        // too.
        piece.refs[i] = piece.refs.back();
        piece.refs.pop_back();
    }
}

} // namespace

// Renumbers the images below root and returns the count after the last number handed out. An entry
// of -1 means not met yet: with five such entries and bytes 3, 1, 3 the bytes become 0, 1, 0 and
// the result is 2. With a map already filled with the identity the bytes keep their values and the
// walk merely drops the references.
uint32_t renumberImageIndices(Piece& root, std::vector<int32_t>& map, uint32_t count)
{
    std::set<const Piece*> visited;
    renumberImagesOfPiece(root, map, count, visited);
    return count;
}

namespace {

// The bits of 1.0f, for constants handed over as raw words.
constexpr uint32_t fxFloatOne = 0x3F800000;
// Deeper trees are refused: recursion over hostile data must not exhaust the stack.
constexpr uint32_t fxMaxTreeDepth = 1024;

// Extracts count bits starting at bit, counted from the lowest. count must stay below 32, as a
// shift by the full width is undefined. fxBits(0xB40, 6, 2) shifts to 0x2D and keeps 1.
uint32_t fxBits(uint32_t word, int bit, int count = 1)
{
    return (word >> bit) & ((1u << count) - 1);
}

// One parameter of a quadrant: its mode, the constant words of mode 1 (or the colour
// bytes of mode 3) and the function offset of mode 2.
struct QuadrantValue
{
    // 0 stands for not given, where the reader of the value supplies the default.
    uint32_t mode = 0;
    std::array<uint32_t, 4> words{};
    uint32_t function = 0;
    // How many words the value takes when written as a constant: its lane count, or 1 for a colour
    // packed as bytes.
    uint32_t count = 0;

    // Falls back for function values as well as for absent ones, so a caller that needs the real
    // number must rule out mode 2 first.
    float f(uint32_t i, float fallback) const { return mode == 1 ? std::bit_cast<float>(words[i]) : fallback; }
};

// Default construction leaves all modes at 0, which is what a quadrant without a parameter block
// uses.
struct QuadrantValues
{
    QuadrantValue colour, branchOffset, frameOffset, size, rotation, supplement, image;
};

// Writes the tree of one FX-map node; the image-index mode rises as the tree asks.
class FxMapTreeWriter
{
public:
    FxMapTreeWriter(NodeWriter& node, const ParamCursor& where, uint32_t mode)
        : m_node(node)
        , m_context(node.context())
        , m_functions(node.context())
        , m_where(where)
        , m_mode(mode)
    {
    }

    uint32_t mode() const { return m_mode; }
    // Returns the finished piece of the tree node at offset, or null for offset 0, which stands
    // for an absent child. The write methods for the four kinds call back into it for their
    // children.
    Piece* writeNode(uint32_t offset, uint32_t depth);

private:
    Piece* writeSwitch(ParamCursor& c, uint32_t b, uint32_t depth);
    Piece* writeNWaySwitch(ParamCursor& c, uint32_t b, uint32_t depth);
    Piece* writeIteration(ParamCursor& c, uint32_t b, uint32_t depth);
    Piece* writeQuadrant(ParamCursor& c, uint32_t b, uint32_t depth);
    void readSeed(ParamCursor& c, uint32_t seedMode);
    QuadrantValues readQuadrantValues(ParamCursor& block, uint32_t b, uint32_t imageMode);
    FunctionPieceRef compileQuadrant(const QuadrantValues& values);
    Piece& constantBlock(const QuadrantValues& values, const PatternExtent& extent);
    // imageConstant: the image index is written as a constant function of constantImage.
    Piece& programBlock(const QuadrantValues& values, uint32_t b, const PatternExtent& extent, bool imageConstant,
                        uint32_t constantImage, uint8_t& form, uint8_t& parameterFlags);
    FunctionPieceRef valueFunction(const QuadrantValue& value, uint32_t kind);
    Piece& newPiece(uint64_t size, PieceWriter& out);

    NodeWriter& m_node;
    // Shared by all tree nodes, and it holds the current node's seed. Visiting a child overwrites
    // that state, so a node has to write its own functions before it descends.
    DynCl::FunctionContext& m_context;
    FunctionWriter m_functions;
    // A copy, so following offsets within the tree leaves the caller's cursor where it was.
    ParamCursor m_where;
    // Only ever moves towards more general handling of images: once dynamic or many, a later
    // constant index does not lower it.
    uint32_t m_mode;
    // Finished tree nodes by data offset; a second parent gets the same piece.
    std::map<uint32_t, Piece*> m_shared;
    // Offsets on the path from the root to the node being written, used to detect cycles.
    std::set<uint32_t> m_open;
};

// Opens a piece with its whole size reserved up front, which the function references put into it
// rely on. size must cover everything the caller writes, and the caller closes the writer.
Piece& FxMapTreeWriter::newPiece(uint64_t size, PieceWriter& out)
{
    Piece& piece = m_context.allocatePiece(4);
    out.open(piece, m_context.pass->mainStore);
    out.reserveExact(size);
    return piece;
}

// Consumes one word for modes 1 and 2 and none otherwise. It must run where the seed stands in the
// data, before the function words that follow and before any function is written, as the first one
// carries the seed.
void FxMapTreeWriter::readSeed(ParamCursor& c, uint32_t seedMode)
{
    if (seedMode == 1) {
        m_context.seedValue = c.u32();
    } else if (seedMode == 2) {
        const uint32_t offset = c.u32();
        m_context.seedFunction = c.span(offset, 2);
    }
}

Piece* FxMapTreeWriter::writeNode(uint32_t offset, uint32_t depth)
{
    if (offset == 0)
        return nullptr;
    // Looked up before the cycle check: a node reached again after completion is sharing, while
    // one reached again before completion is its own ancestor.
    if (auto shared = m_shared.find(offset); shared != m_shared.end())
        return shared->second;
    if (depth > fxMaxTreeDepth)
        m_where.fail("the FX-map tree is deeper than " + std::to_string(fxMaxTreeDepth) + " nodes");
    // Without this a node that names an ancestor as its child would recurse until the depth limit
    // instead of being reported for what it is.
    if (!m_open.insert(offset).second)
        m_where.fail("the FX-map tree node at offset " + std::to_string(offset) + " contains itself");
    ParamCursor c = m_where.at(offset);
    const uint32_t b = c.u32();
    // Bit 3 clear leaves a seed pending even when no constant or function seed is read, so the
    // node may still need a function to carry it.
    m_context.seedPending = !(b & 8);
    Piece* piece = nullptr;
    switch (b & 7) {
    case 0:
        piece = writeQuadrant(c, b, depth);
        break;
    case 1:
        piece = writeSwitch(c, b, depth);
        break;
    case 2:
        piece = writeNWaySwitch(c, b, depth);
        break;
    case 3:
        piece = writeIteration(c, b, depth);
        break;
    default:
        m_where.fail("the FX-map tree node at offset " + std::to_string(offset) + " has the unknown kind " +
                     std::to_string(b & 7));
    }
    // The offset leaves the open set only after its whole subtree is done; from here on the shared
    // map answers for it.
    m_open.erase(offset);
    m_shared.emplace(offset, piece);
    return piece;
}

// Two-way switch: a function selects between two subtrees. The selector is written first because
// writing the children replaces the seed in the context.
Piece* FxMapTreeWriter::writeSwitch(ParamCursor& c, uint32_t b, uint32_t depth)
{
    readSeed(c, fxBits(b, 4, 2));
    // With bit 7 set the next word is the selector's function offset. Otherwise bits 6 and 7 are
    // the constant, and as bit 7 is clear that gives 0 or 1. Either way the record ends up with a
    // function reference, so it has one fixed layout.
    const FunctionPieceRef selector = (b & 0x80) ? m_functions.resolve(c, c.u32(), TwoWaySelector)
                                            : m_functions.resolveConstant(float(fxBits(b, 6, 2)), TwoWaySelector);
    const uint32_t first = c.u32();
    const uint32_t second = c.u32();
    Piece* firstPiece = writeNode(first, depth + 1);
    Piece* secondPiece = writeNode(second, depth + 1);
    PieceWriter out;
    Piece& piece = newPiece(16, out);
    out.put32(32);
    out.putPieceRefOrZero(firstPiece);
    out.putPieceRefOrZero(secondPiece);
    FunctionWriter::put(out, selector);
    out.close();
    return &piece;
}

// Switch over a variable number of children. As in the two-way form, a constant selector is turned
// into a function, so the record needs no separate constant layout.
Piece* FxMapTreeWriter::writeNWaySwitch(ParamCursor& c, uint32_t b, uint32_t depth)
{
    readSeed(c, fxBits(b, 4, 2));
    // The record stores the number of ways in one byte, so a larger count is cut to 255 and the
    // remaining offsets are not read.
    const uint32_t ways = std::min(fxBits(b, 8, 16), 255u);
    FunctionPieceRef selector;
    switch (fxBits(b, 6, 2)) {
    case 0:
        selector = m_functions.resolveConstant(0.0f, NWaySelector);
        break;
    case 1:
        // The word is a signed integer converted by value, not float bits: 0xFFFFFFFF becomes
        // -1.0.
        selector = m_functions.resolveConstant(float(int32_t(c.u32())), NWaySelector);
        break;
    default:
        selector = m_functions.resolve(c, c.u32(), NWaySelector);
        break;
    }
    std::vector<uint32_t> offsets(ways);
    for (uint32_t& offset : offsets)
        offset = c.u32();
    std::vector<Piece*> children;
    for (uint32_t offset : offsets)
        children.push_back(writeNode(offset, depth + 1));
    PieceWriter out;
    // Four header bytes and the selector make 8, followed by one word per way; three ways take 20
    // bytes.
    Piece& piece = newPiece(8 + 4 * uint64_t(ways), out);
    out.put8(64);
    out.put8(0);
    out.put8(0);
    out.put8(uint8_t(ways));
    FunctionWriter::put(out, selector);
    for (Piece* child : children)
        out.putPieceRefOrZero(child);
    out.close();
    return &piece;
}

// Repeats a subtree a given number of times. The record has a short form with the count in a byte
// and a long one that ends in a count function, told apart by the first byte, 96 or 112.
Piece* FxMapTreeWriter::writeIteration(ParamCursor& c, uint32_t b, uint32_t depth)
{
    readSeed(c, fxBits(b, 4, 2));
    // Bit 7: the count is given by a function; a constant count too large for the record's
    // byte, or one that must carry the node's seed, becomes a constant function.
    const uint32_t count = fxBits(b, 8, 20);
    const bool dynamicCount = (b & 0x80) != 0;
    // Asked after the seed is read and before the count is resolved, since resolving may use the
    // seed up. A count of 5 with no seed waiting gives 12 bytes with 5 in the header; a count of
    // 300 gives 16 bytes and a function returning 300.
    const bool asFunction = dynamicCount || count >= 256 || m_functions.seedWaiting();
    FunctionPieceRef countFunction;
    if (dynamicCount)
        countFunction = m_functions.resolve(c, c.u32(), IterationCount);
    else if (asFunction)
        countFunction = m_functions.resolveConstant(float(count), IterationCount);
    const uint32_t first = c.u32();
    // The second offset is present in the data only when bit 6 is set; reading it regardless would
    // take in a word that belongs to something else.
    const uint32_t second = (b & 0x40) ? c.u32() : 0;
    Piece* firstPiece = writeNode(first, depth + 1);
    Piece* secondPiece = writeNode(second, depth + 1);
    PieceWriter out;
    Piece& piece = newPiece(asFunction ? 16 : 12, out);
    out.put8(asFunction ? 112 : 96);
    out.put8(0);
    out.put8(0);
    out.put8(asFunction ? 0 : uint8_t(count));
    // The record holds the children in the reverse of their order in the data.
    out.putPieceRefOrZero(secondPiece);
    out.putPieceRefOrZero(firstPiece);
    if (asFunction)
        FunctionWriter::put(out, countFunction);
    out.close();
    return &piece;
}

// Reads the parameters in their fixed order. Nothing in the block marks where one ends, so each
// must consume exactly its words: the lane count for a constant, one offset for a function, none
// when absent. Changing the order or a width shifts everything after it.
QuadrantValues FxMapTreeWriter::readQuadrantValues(ParamCursor& block, uint32_t b, uint32_t imageMode)
{
    auto read = [&block](uint32_t mode, uint32_t words) {
        QuadrantValue value;
        value.mode = mode;
        value.count = words;
        if (mode == 1) {
            for (uint32_t i = 0; i < words; ++i)
                value.words[i] = block.u32();
        } else if (mode == 2) {
            value.function = block.u32();
        }
        return value;
    };
    QuadrantValues values;
    const uint32_t colourArgument = b >> 19;
    // The four colour bytes fit one word, which is kept packed and written out unchanged.
    if (m_node.colourKind() && colourArgument == 3) {
        values.colour.mode = 3;
        values.colour.count = 1;
        values.colour.words[0] = block.u32();
    } else {
        values.colour = read(colourArgument & 3, m_node.colourKind() ? 4 : 1);
        if (values.colour.mode == 3)
            values.colour.mode = 0;
    }
    values.branchOffset = read(fxBits(b, 21, 2), 2);
    values.frameOffset = read(fxBits(b, 23, 2), 2);
    values.size = read(fxBits(b, 25, 2), 2);
    values.rotation = read(fxBits(b, 27, 2), 1);
    values.supplement = read(fxBits(b, 29, 2), 1);
    // The image's mode comes from the separate image word, not from the node's header bits, but
    // its value stands last in the same block.
    values.image = read(imageMode, 1);
    // Mode 3 has no meaning for these parameters and read takes no words for it, so it is treated
    // as absent.
    for (QuadrantValue* value : {&values.branchOffset, &values.frameOffset, &values.size, &values.rotation,
                                 &values.supplement, &values.image})
        if (value->mode == 3)
            value->mode = 0;
    return values;
}

FunctionPieceRef FxMapTreeWriter::valueFunction(const QuadrantValue& value, uint32_t kind)
{
    return m_functions.resolve(m_where, value.function, kind);
}

// Compiles all parameters into one native function that fills numbered slots: colour 0 to 3,
// extent 4 and 5, frame offset 6 and 7, size 8 and 9, rotation 10, supplement 11, branch offset 12
// and 13, image index 14. The slots match the word positions in constantBlock, so a change to one
// layout needs the same change in the other.
FunctionPieceRef FxMapTreeWriter::compileQuadrant(const QuadrantValues& values)
{
    DynCl::FunctionUses uses;
    NativeFunctionCompiler compiler(m_context, uses);
    // The seed goes in ahead of every parameter so that they all see it. The plan is taken from
    // the context before the seed is cleared there, and clearing keeps a later function from
    // writing it again.
    compiler.applySeed(m_where, planSeed(m_context.seedValue, m_context.seedFunction, m_context.seedPending,
                                         QuadrantColour));
    m_functions.clearSeed();
    auto compileValue = [&](const QuadrantValue& value, uint32_t kind, uint32_t slot, uint32_t width,
                            std::array<uint32_t, 4> fallback) {
        if (value.mode == 2) {
            Dyx::Vuv::ParameterBlockReader function;
            readFunctionBlock(m_where.at(value.function), function);
            compiler.compileFunction(function, kind, slot);
            return;
        }
        std::array<uint32_t, 4> lanes = fallback;
        // Repeats the given words over all four lanes: a width of 2 yields words 0, 1, 0, 1 and a
        // width of 1 yields word 0 four times.
        if (value.mode == 1)
            for (uint32_t i = 0; i < 4; ++i)
                lanes[i] = value.words[i % width];
        compiler.compileConstant(lanes, width, slot);
    };
    const std::array<uint32_t, 4> ones{fxFloatOne, fxFloatOne, fxFloatOne, fxFloatOne};
    const std::array<uint32_t, 4> zeros{};
    if (m_node.colourKind()) {
        compileValue(values.colour, QuadrantColour, 0, 4, ones);
    } else {
        // A grayscale node has a single value, which goes to slot 3 behind three ones. The ones
        // cover slot 3 too, so they have to be written first.
        compiler.compileConstant(ones, 4, 0);
        compileValue(values.colour, QuadrantColour, 3, 1, ones);
    }
    compileValue(values.branchOffset, QuadrantBranchOffset, 12, 2, zeros);
    compileValue(values.frameOffset, QuadrantFrameOffset, 6, 2, zeros);
    // The extent can be worked out at link time only if both size and rotation are known here;
    // when either is a function the default extent is stored.
    const bool dynamicShape = values.size.mode == 2 || values.rotation.mode == 2;
    const PatternExtent extent = dynamicShape ? PatternExtent{}
                                              : rotatedExtent(values.size.f(0, 1.0f), values.size.f(1, 1.0f),
                                                              values.rotation.f(0, 0.0f));
    const uint32_t ex = std::bit_cast<uint32_t>(extent.x);
    const uint32_t ey = std::bit_cast<uint32_t>(extent.y);
    compiler.compileConstant({ex, ey, ex, ey}, 2, 4);
    compileValue(values.size, QuadrantPatternSize, 8, 2, ones);
    compileValue(values.rotation, QuadrantRotation, 10, 1, zeros);
    compileValue(values.supplement, QuadrantSupplement, 11, 1, zeros);
    compileValue(values.image, QuadrantImageIndex, 14, 1, zeros);
    const FunctionPieceRef code = compiler.emitCode();
    m_context.recordFunctionUses(uses);
    return code;
}

// The block for quadrants without any function: 16 words, 64 bytes, with absent parameters
// replaced by their defaults, 1 for colour and size and 0 for the others.
Piece& FxMapTreeWriter::constantBlock(const QuadrantValues& values, const PatternExtent& extent)
{
    PieceWriter out;
    Piece& piece = newPiece(64, out);
    if (m_node.colourKind()) {
        for (uint32_t i = 0; i < 4; ++i)
            out.putFloat(values.colour.f(i, 1.0f));
    } else {
        out.putFloat(1.0f);
        out.putFloat(1.0f);
        out.putFloat(1.0f);
        out.putFloat(values.colour.f(0, 1.0f));
    }
    out.putFloat(extent.x);
    out.putFloat(extent.y);
    out.putFloat(values.frameOffset.f(0, 0.0f));
    out.putFloat(values.frameOffset.f(1, 0.0f));
    out.putFloat(values.size.f(0, 1.0f));
    out.putFloat(values.size.f(1, 1.0f));
    out.putFloat(values.rotation.f(0, 0.0f));
    out.putFloat(values.supplement.f(0, 0.0f));
    out.putFloat(values.branchOffset.f(0, 0.0f));
    out.putFloat(values.branchOffset.f(1, 0.0f));
    // The index is stored as an integer, unlike the floats around it.
    out.put32(values.image.mode == 1 ? values.image.words[0] : 0);
    out.put32(0);
    out.close();
    return piece;
}

// Writes a compact block holding only the parameters that are present. The engine can find its way
// through it only by form and parameterFlags, which are set here to match what is written.
Piece& FxMapTreeWriter::programBlock(const QuadrantValues& values, uint32_t b, const PatternExtent& extent,
                                     bool imageConstant, uint32_t constantImage, uint8_t& form, uint8_t& parameterFlags)
{
    // Every function first, in the order the engine reads them: a node's seed goes with
    // the first function written.
    auto functionOf = [&](const QuadrantValue& value, uint32_t kind) {
        return value.mode == 2 ? valueFunction(value, kind) : FunctionPieceRef{};
    };
    const FunctionPieceRef colour = functionOf(values.colour, QuadrantColour);
    const FunctionPieceRef branch = functionOf(values.branchOffset, QuadrantBranchOffset);
    const FunctionPieceRef frame = functionOf(values.frameOffset, QuadrantFrameOffset);
    const FunctionPieceRef size = functionOf(values.size, QuadrantPatternSize);
    const FunctionPieceRef rotation = functionOf(values.rotation, QuadrantRotation);
    uint32_t supplementMode = values.supplement.mode;
    FunctionPieceRef supplement = functionOf(values.supplement, QuadrantSupplement);
    const bool imageFunction = values.image.mode == 2;
    const bool imageConstantFunction = !imageFunction && imageConstant;
    // No earlier parameter took the seed and no image function will follow, so the supplement is
    // turned into a function to carry it. A constant supplement of 0.5 becomes a function
    // returning 0.5, an absent one a function returning 0.
    if (supplementMode != 2 && m_functions.seedWaiting() && !imageFunction && !imageConstantFunction) {
        supplement = m_functions.resolveConstant(values.supplement.f(0, 0.0f), QuadrantSupplement);
        supplementMode = 2;
    }
    FunctionPieceRef image;
    if (imageFunction)
        image = valueFunction(values.image, QuadrantImageIndex);
    else if (imageConstantFunction)
        image = m_functions.resolveConstant(float(constantImage), QuadrantImageIndex);

    const bool shaped = values.size.mode != 0 || values.rotation.mode != 0;
    // Bit 4 announces the two extent floats, bits 2 and 3 the colour mode and bits 0 and 1 the
    // branch offset mode. A shaped quadrant with constant colour and a branch offset function
    // gives 16 + 4 + 2 = 22.
    form = uint8_t((shaped ? 16 : 0) | (fxBits(b, 19, 2) << 2) | fxBits(b, 21, 2));
    // Uses the adjusted supplement mode, since the block holds a function where the data had a
    // constant. Frame offset 1, size 2, rotation 0 and supplement 2 give 64 + 32 + 0 + 2 = 98.
    parameterFlags = uint8_t(values.frameOffset.mode << 6 | values.size.mode << 4 | values.rotation.mode << 2 |
                             supplementMode);

    PieceWriter out;
    // The largest content is 15 words, 60 bytes: extent 2, colour 4, three pairs, then rotation,
    // supplement and image with one each.
    Piece& piece = newPiece(64, out);
    if (shaped) {
        out.putFloat(extent.x);
        out.putFloat(extent.y);
    }
    // An absent value writes nothing at all, not a zero, so the values behind it move up.
    auto put = [&out](const QuadrantValue& value, const FunctionPieceRef& function) {
        if (value.mode == 1 || value.mode == 3) {
            for (uint32_t i = 0; i < value.count; ++i)
                out.put32(value.words[i]);
        } else if (value.mode == 2) {
            FunctionWriter::put(out, function);
        }
    };
    put(values.colour, colour);
    put(values.branchOffset, branch);
    put(values.frameOffset, frame);
    put(values.size, size);
    put(values.rotation, rotation);
    if (supplementMode == 2)
        FunctionWriter::put(out, supplement);
    else
        put(values.supplement, supplement);
    // The image function has no bits in the form or flags; the quadrant record's pattern flags
    // announce it.
    if (imageFunction || imageConstantFunction)
        FunctionWriter::put(out, image);
    out.close();
    return piece;
}

// Writes a quadrant in three steps: read the parameters, turn them into code or a block, then
// descend to the children and write the record. The seed belongs to the second step, so it must be
// settled before the first child is visited.
Piece* FxMapTreeWriter::writeQuadrant(ParamCursor& c, uint32_t b, uint32_t depth)
{
    const uint32_t imageWord = (b & 0x80000000) ? c.u32() : 0;
    const uint32_t imageMode = imageWord & 3;
    // The mask covers bits 19 to 30, the parameter modes, and bits 4 and 5, the seed mode. If none
    // is set and the image is constant, the data has no block offset and the next words are
    // already the children.
    const uint32_t blockOffset = ((b & 0x7FF80030) || imageMode) ? c.u32() : 0;
    QuadrantValues values;
    if (blockOffset != 0) {
        ParamCursor block = m_where.at(blockOffset);
        // The quadrant's seed stands at the head of the parameter block, whereas the other kinds
        // keep it right behind the header word.
        readSeed(block, fxBits(b, 4, 2));
        values = readQuadrantValues(block, b, imageMode);
    }
    const uint32_t patternClass = fxBits(b, 6, 2);
    const uint32_t patternByte = fxBits(b, 8, 8);
    const bool dynamicImage = imageMode != 0;
    // Remembered so that it can be seen afterwards whether writing the parameters used the seed
    // up.
    const bool seedAtStart = m_functions.seedWaiting();

    // Image indices: constant ones are renumbered later, a dynamic one keeps every input.
    bool imageReference = false;
    // Pattern class 2 draws an input image, and the pattern byte is then its index. With many
    // images there is nothing to renumber, as the index is written as a function instead.
    if (patternClass == 2) {
        if (!dynamicImage && m_mode != ManyImages) {
            imageReference = true;
            if (m_mode == NoImages)
                m_mode = ConstantImages;
        } else if (dynamicImage && m_mode != ManyImages) {
            m_mode = DynamicImages;
        }
    }

    uint8_t form = 0;
    uint8_t parameterFlags = 0;
    bool imageBecameFunction = false;
    FunctionPieceRef parameters;
    const bool shaped = values.size.mode != 0 || values.rotation.mode != 0;
    const bool dynamicShape = values.size.mode == 2 || values.rotation.mode == 2;
    const PatternExtent extent = dynamicShape ? PatternExtent{}
                                              : rotatedExtent(values.size.f(0, 1.0f), values.size.f(1, 1.0f),
                                                              values.rotation.f(0, 0.0f));
    // Native code generation always yields a parameter piece or code, even for a quadrant with
    // defaults only. Each two-bit mode has its high bit in the mask tested below; a size function,
    // for instance, sets bit 26 and so requires code.
    if (m_context.pass->settings->codeGenEnabled() == 1) {
        // Four colour bytes have a meaning only for the engines that read program forms.
        if (values.colour.mode == 3)
            throw LinkFailure(LinkIncomplete, "Linker: node " + std::to_string(m_context.globalIndex()) +
                                                  " (kind " + std::to_string(m_context.entry->header & 0xFF) +
                                                  "): an FX-map quadrant colour given as bytes has no native form");
        // A mode of 2 (or 3) anywhere, a dynamic image index or the node's seed need code.
        if ((b & 0x55500020) || imageMode == 2 || m_functions.seedWaiting()) {
            parameters = compileQuadrant(values);
            form = uint8_t((shaped ? 16 : 0) | 8);
            imageBecameFunction = values.image.mode == 2;
        } else {
            parameters = FunctionPieceRef{&constantBlock(values, extent), 0xFFFFFFFF};
            form = uint8_t((shaped ? 16 : 0) | 4);
        }
    } else if (blockOffset != 0) {
        // A constant from the block takes precedence over the index in the header's pattern byte.
        const uint32_t constantImage = values.image.mode == 1 ? values.image.words[0] : patternByte;
        parameters = FunctionPieceRef{&programBlock(values, b, extent, values.image.mode == 1 || m_mode == ManyImages,
                                                    constantImage, form, parameterFlags),
                                 0xFFFFFFFF};
        imageBecameFunction = values.image.mode != 0 || m_mode == ManyImages;
    } else {
        form = uint8_t(fxBits(b, 19, 2) << 2 | fxBits(b, 21, 2));
        // Without a block a function is still needed for an index that must not stay in the byte
        // or for a waiting seed. With a seed pending and pattern byte 7, the block is a single
        // reference to a function returning 7.
        if (dynamicImage || m_mode == ManyImages || m_functions.seedWaiting()) {
            const float index = dynamicImage ? 0.0f : float(patternByte);
            const FunctionPieceRef function = m_functions.resolveConstant(index, QuadrantImageIndex);
            PieceWriter out;
            Piece& piece = newPiece(4, out);
            FunctionWriter::put(out, function);
            out.close();
            parameters = FunctionPieceRef{&piece, 0xFFFFFFFF};
            imageBecameFunction = true;
        }
    }
    // Must be evaluated before the children are written, because each of them sets up a seed of
    // its own in the shared context.
    const bool seedBecameFunction = seedAtStart && !m_functions.seedWaiting();

    // Value 1 means four children and 2 means one child; 0 and 3 mean a leaf.
    const uint32_t childBits = fxBits(b, 16, 2);
    const uint32_t childCount = childBits == 1 ? 4 : childBits == 2 ? 1 : 0;
    std::array<uint32_t, 4> offsets{};
    for (uint32_t i = 0; i < childCount; ++i)
        offsets[i] = c.u32();
    std::array<Piece*, 4> children{};
    for (uint32_t i = 0; i < childCount; ++i)
        children[i] = writeNode(offsets[i], depth + 1);

    uint8_t patternFlags = 0;
    if (b & (1u << 18))
        patternFlags |= 16;
    if (!(b & (1u << 16)))
        patternFlags |= 8;
    // Tells the engine that the parameters end in a function that stands for the image index or
    // merely carries the seed.
    if (imageBecameFunction || seedBecameFunction)
        patternFlags |= 4;
    uint8_t shapeByte = uint8_t(patternByte);
    if (patternClass == 1) {
        patternFlags |= 1;
        // Pattern numbers from 17 up are replaced by 0.
        if (patternByte >= 17)
            shapeByte = 0;
    } else if (patternClass == 2) {
        // Bits 2 and 3 of the image word move to bits 6 and 7 next to the image flag: a value of 2
        // there gives 2 + 128 = 130.
        patternFlags |= uint8_t(2 | fxBits(imageWord, 2, 2) << 6);
        if (m_node.colourKind())
            patternFlags |= uint8_t(fxBits(imageWord, 4) << 5);
        if (dynamicImage)
            shapeByte = 0;
    }

    // The image word's bit 5: Alpha Blend, bit 7 of the form (quadrant forms lie below 32).
    if (imageWord & 0x20)
        form |= 128;
    PieceWriter out;
    // Eight bytes for header and parameters, then at least one child word: a leaf takes 12 bytes
    // and a quadrant with four children 24.
    Piece& piece = newPiece(8 + 4 * uint64_t(std::max(childCount, 1u)), out);
    out.put8(form);
    out.put8(parameterFlags);
    out.put8(patternFlags);
    // Marks the byte written next as an image index, so the reference must be added directly
    // before it. renumberImageIndices finds the byte through this mark once the whole tree exists.
    if (imageReference)
        out.addRef(ImageIndexReference, patternByte);
    out.put8(shapeByte);
    if (parameters.piece)
        FunctionWriter::put(out, parameters);
    else
        out.put32(0);
    if (childCount == 0)
        out.put32(0);
    for (uint32_t i = 0; i < childCount; ++i)
        out.putPieceRefOrZero(children[i]);
    out.close();
    return &piece;
}

} // namespace

// Writes the tree first, because the record needs its root, the image mode and the sampled inputs.
// The node-level parameters come last, read from the cursor right behind the image list.
void NodeWriter::translateFxMap(ParamCursor& cursor, Api::LinkStatistics& statistics)
{
    (void)statistics;
    DynCl::FunctionContext& node = context();
    flagsA() |= uint8_t(h(18, 4) << 1);
    flagsB() |= uint8_t(h(24, 2));
    const uint32_t p = cursor.u32();
    const uint32_t root = cursor.u32();
    const uint32_t imageCount = fxBits(p, 10, 16);
    const uint32_t* images = readInputIndices(cursor, imageCount, node);
    // Everything after the header, before the tree opens pieces of its own behind the record.
    writer().reserve(100 + 8 * uint64_t(imageCount));
    node.setInputs(images, imageCount);

    // Indices have to fit one byte, so up to 255 images may use the byte form; from 256 on the
    // tree starts out with indices as functions.
    FxMapTreeWriter tree(*this, cursor, imageCount > 255 ? ManyImages : NoImages);
    Piece* rootPiece = tree.writeNode(root, 0);
    const uint32_t mode = tree.mode();
    // Every tree node's functions took its seed; what the last one left is none of the node's.
    FunctionWriter(node).clearSeed();

    std::vector<uint32_t>& kept = node.scratch->imageInputs;
    kept.clear();
    if (imageCount > 0 && rootPiece && mode != NoImages) {
        // With constant indices only, unused images can be dropped. Five inputs of which the tree
        // names 3, 1 and 3 again leave tree bytes 0, 1, 0 and a kept list of 3, 1.
        std::vector<int32_t> map(imageCount, -1);
        uint32_t count = 0;
        // A computed index may name any input, so the identity map keeps all of them in place and
        // constant indices elsewhere in the tree stay correct.
        if (mode != ConstantImages) {
            for (uint32_t i = 0; i < imageCount; ++i)
                map[i] = int32_t(i);
            count = imageCount;
        }
        count = renumberImageIndices(*rootPiece, map, count);
        kept.assign(count, 0);
        // Inverts the map, so that the position in the kept list is the new number and the entry
        // is the original input.
        for (uint32_t i = 0; i < imageCount; ++i)
            if (map[i] >= 0)
                kept[uint32_t(map[i])] = i;
    }

    const bool sampled = !node.scratch->samplerOrder.empty();
    writer().put8(uint8_t(h(16) << 2 | h(17) << 7 | fxBits(p, 6, 2) << 5 | fxBits(p, 8, 2) << 3 | fxBits(p, 26) |
                          (sampled ? 2 : 0)));
    writer().put8(0);
    // The image count comes from a 16-bit field and the kept list is never longer, so the size
    // fits.
    writer().put16(uint16_t(kept.size()));
    writer().putPieceRefOrZero(rootPiece);
    writeCommonTail(cursor);
    writeSampledInputs(*this, cursor);
    // The order must be that of the new numbers, since the image bytes in the tree are positions
    // in this list.
    for (uint32_t position : kept)
        writeNodeReferenceTo(images[position]);
    if (!kept.empty())
        node.entry->flags |= 0x4;

    // Node-level parameters.
    if ((p & 3) == 3) {
        writeNodeReference(cursor);
    } else {
        flagsB() |= uint8_t(writeColourOrGray(cursor, p) << 4);
    }
    uint32_t hurstMode = fxBits(p, 2, 2);
    if (hurstMode == 2) {
        writeFunctionReference(cursor, ParameterFunction);
    } else if (FunctionWriter(node).seedWaiting()) {
        // The node's seed still waits: the hurst value carries it as a constant function.
        const float value = hurstMode == 1 ? cursor.f32() : 1.0f;
        // The constant's word has been consumed just as in the plain case, so the parameters
        // behind it are still read from the right place. The mode becomes 2 to match the reference
        // written, and the flags below take the changed mode.
        writeConstantFunction(value, ParameterFunction);
        hurstMode = 2;
    } else if (hurstMode == 1) {
        copyWords(cursor, 1);
    }
    flagsB() |= uint8_t((hurstMode & 3) << 6);
    switch (fxBits(p, 4, 2)) {
    case 1:
        copyWords(cursor, 1);
        flagsB() |= 4;
        break;
    case 2:
        writeFunctionReference(cursor, ParameterFunction);
        flagsB() |= 8;
        break;
    default:
        break;
    }
    // The modes of these last two parameters were already packed into the record's first byte
    // above, so both places must take them from the same bits of p.
    writeParameter(cursor, 4, fxBits(p, 6, 2));
    writeParameter(cursor, 4, fxBits(p, 8, 2));
}

} // namespace Dyx::Linker::Detail
