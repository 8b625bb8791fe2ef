// The FX-map record and its pattern tree: one block per FX-map node (quadrant, switch,
// n-way switch, iteration) with its header word, values and child references. A node that
// several parents reach is written once. The tree is walked with an explicit stack, so the
// depth of an FX-map never grows the call stack.
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/records/RecordWriter.h"

#include "cooker/CookerLog.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/FxMapStruct.h"
#include "cooker/writers/DataBlockBuilder.h"
#include "package/content/descriptions/DescParameter.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace Zelk::Cooker::Detail {

namespace {

constexpr unsigned FxUsual = 7;      // defaults left out, constants inline, evaluation option off
constexpr unsigned FxHandedBack = 6; // constants handed back (never left out), programs written
constexpr uint32_t MaxPatternSlot = 65534; // slot counts are stored in 16 bits

// The node connected on identifier: lower bound over the connections sorted by name, then an
// exact match; null when none.
FxMapNodesStruct* fxConnectedNode(const FxMapNodesStruct& node, const char* identifier)
{
    const auto it = std::lower_bound(node.inputs.begin(), node.inputs.end(), identifier,
                                     [](const auto& entry, const char* wanted) {
                                         return std::strcmp(entry.identifier, wanted) < 0;
                                     });
    // The lower bound may stop at a later name: with only "output0" and "output2" connected, a
    // search for "output1" lands on "output2". The second test turns that into null. The
    // connections must be sorted in strcmp order for the search to hold.
    if (it == node.inputs.end() || std::strcmp(it->identifier, identifier) != 0)
        return nullptr;
    return it->source;
}

// A node without a parameter set matches no kind, so the tree walk reports it as an unknown type.
bool fxKindIs(const FxMapNodesStruct& node, const char* kind)
{
    return node.parameterSet && node.parameterSet->name() == kind;
}

// Writes the blocks of one FX-map tree.
class FxMapTreeWriter
{
public:
    FxMapTreeWriter(RecordWriter& records, ParameterEvaluator& parameters, DataBlockBuilder& builder,
                    FxMapStruct& fxMap, const std::vector<uint32_t>& patternTypes, CompNodeStruct& fxMapNode)
        : m_records(records)
        , m_parameters(parameters)
        , m_builder(builder)
        , m_fxMap(fxMap)
        , m_patternTypes(patternTypes)
        , m_node(fxMapNode)
        , m_written(fxMap.fxNodes.size(), nullptr)
    {
    }

    // The block of the root node, or null when nothing could be written.
    BinaryStream* write(FxMapNodesStruct* root);

private:
    // State of one node whose children are still being written. The walk appends one reference to
    // `block` for each of the first `childCount` children, a null child giving the reference 0,
    // and drops the frame once `next` reaches the count.
    struct Frame
    {
        BinaryStream* block = nullptr;
        VariableScope* childScope = nullptr;
        bool childParamSet = false;
        std::array<FxMapNodesStruct*, 4> children{};
        int childCount = 0;
        int next = 0;
    };

    // Writes the node's own block (header and values; children come from the walk). `fresh`
    // tells whether the node was written now, so that its children still have to be.
    BinaryStream* enter(FxMapNodesStruct* node, VariableScope* parentScope, bool parentIsParamSet, Frame& frame,
                        bool& fresh);
    void writeQuadrant(FxMapNodesStruct& node, uint32_t header, BinaryStream& block, Frame& frame);
    uint32_t writeSwitch(FxMapNodesStruct& node, BinaryStream& values, Frame& frame);
    uint32_t writeMultiSwitch(FxMapNodesStruct& node, BinaryStream& values, Frame& frame);
    uint32_t writeIteration(FxMapNodesStruct& node, BinaryStream& values, Frame& frame);

    // The index comes from pointer subtraction, so the node must be an element of the map's
    // fxNodes, and that vector must not be resized while the tree is written.
    BinaryStream*& writtenBlock(const FxMapNodesStruct* node)
    {
        return m_written[size_t(node - m_fxMap.fxNodes.data())];
    }

    RecordWriter& m_records;
    ParameterEvaluator& m_parameters;
    DataBlockBuilder& m_builder;
    FxMapStruct& m_fxMap;
    const std::vector<uint32_t>& m_patternTypes;
    CompNodeStruct& m_node;
    // The block of each FX-map node, by its position in fxNodes, null until written. It is what
    // lets several parents share one block and what ends the walk on a loop.
    std::vector<BinaryStream*> m_written;
};

BinaryStream* FxMapTreeWriter::write(FxMapNodesStruct* root)
{
    std::vector<Frame> stack(1);
    bool fresh = false;
    // The root has no parent in the tree, so its variables hang from those of the FX-map node
    // itself.
    BinaryStream* rootBlock = enter(root, &m_node.variables, false, stack.back(), fresh);
    if (!rootBlock || !fresh)
        return rootBlock;
    while (!stack.empty()) {
        // Frames are reached by index because the push_back below may move the whole stack; a
        // reference kept across it would dangle.
        const size_t top = stack.size() - 1;
        if (stack[top].next == stack[top].childCount) {
            stack.pop_back();
            continue;
        }
        // The position moves on before the child is handled, so that when the child's own frame
        // has been popped the parent continues with the next child. The references of a parent
        // stay in order even though whole subtrees are written between them, as each node has its
        // own stream.
        FxMapNodesStruct* child = stack[top].children[size_t(stack[top].next++)];
        if (!child) {
            stack[top].block->writeUInt32(0);
            continue;
        }
        Frame childFrame;
        BinaryStream* childBlock = enter(child, stack[top].childScope, stack[top].childParamSet, childFrame, fresh);
        // A child that can't be written leaves the reference 0, which keeps the later references
        // in their places, and the walk goes on with its siblings.
        if (childBlock)
            stack[top].block->writeFixup(childBlock->slot());
        else
            stack[top].block->writeUInt32(0);
        // A child met before has only its reference added; pushing it again would append its own
        // child references a second time.
        if (childBlock && fresh)
            stack.push_back(childFrame);
    }
    return rootBlock;
}

BinaryStream* FxMapTreeWriter::enter(FxMapNodesStruct* node, VariableScope* parentScope, bool parentIsParamSet,
                                     Frame& frame, bool& fresh)
{
    fresh = false;
    // Dot nodes pass to their "output"; a chain longer than the map has nodes is a cycle.
    for (size_t steps = 0; !writtenBlock(node) && fxKindIs(*node, "passthrough"); ++steps) {
        node = fxConnectedNode(*node, "output");
        if (!node)
            return nullptr;
        // A chain without a loop passes each node at most once. In a map of 3 nodes, hops 0 to 2
        // are accepted and one more is reported as a cycle.
        if (steps >= m_fxMap.fxNodes.size()) {
            cookerLog.error(QStringLiteral("Parametrization: Cycle of dot nodes."));
            return nullptr;
        }
    }
    // The block is shared as it stands: the node's variables stay attached to the scope of the
    // parent that reached it first, and its values are not evaluated again for the later ones.
    if (BinaryStream* written = writtenBlock(node))
        return written;

    BinaryStream* block = m_builder.newStream();
    uint32_t header = 0;
    if (node->data) {
        node->data->variables.attachParent(parentScope, parentIsParamSet);
        if (m_parameters.readParameter<bool>(*node->data, "randominherited"))
            header |= 8;
    }
    // The header must come first in the block but depends on the codes returned while the values
    // are written. The values are therefore collected here and appended after the header.
    // Quadrants don't use this stream; they keep their values in a separate block.
    BinaryStream values;
    if (fxKindIs(*node, "paramset")) {
        writeQuadrant(*node, header, *block, frame);
    } else if (fxKindIs(*node, "markov2")) {
        block->writeUInt32(header | writeSwitch(*node, values, frame));
        block->append(values);
    } else if (fxKindIs(*node, "markovn")) {
        block->writeUInt32(header | writeMultiSwitch(*node, values, frame));
        block->append(values);
    } else if (fxKindIs(*node, "addnode")) {
        block->writeUInt32(header | writeIteration(*node, values, frame));
        block->append(values);
    } else {
        cookerLog.error(QStringLiteral("Parametrization: Unknown node type."));
        return nullptr;
    }
    // Recorded before any child is visited, so a descendant that leads back to this node finds the
    // block and gets a reference to it instead of starting an endless walk.
    writtenBlock(node) = block;
    frame.block = block;
    // A node without data has no variables of its own, so its children attach to the scope it was
    // given.
    frame.childScope = node->data ? &node->data->variables : parentScope;
    frame.childParamSet = node->data && fxKindIs(*node, "paramset");
    fresh = true;
    return block;
}

// Writes the header, an optional image word and an optional reference to the values; the walk then
// appends the child references. The values live in their own stream so that the block keeps this
// short, regular form. Bits 0-1 of the header stay 0, which sets a quadrant apart from the kinds
// marked 1, 2 and 3.
void FxMapTreeWriter::writeQuadrant(FxMapNodesStruct& node, uint32_t header, BinaryStream& block, Frame& frame)
{
    const std::array<FxMapNodesStruct*, 4> quadrants{fxConnectedNode(node, "output0"), fxConnectedNode(node, "output1"),
                                                    fxConnectedNode(node, "output2"), fxConnectedNode(node, "output3")};
    // Four equal children are stored once, under bit 17. Four null ones match here too and set no
    // bit and no child. In mixed cases bit 16 announces four references, where an unconnected
    // quadrant is written as 0.
    if (std::all_of(quadrants.begin(), quadrants.end(), [&](auto* child) { return child == quadrants[0]; })) {
        if (quadrants[0]) {
            header |= 0x20000;
            frame.children[0] = quadrants[0];
            frame.childCount = 1;
        }
    } else {
        header |= 0x10000;
        frame.children = quadrants;
        frame.childCount = 4;
    }
    if (!node.data) {
        block.writeUInt32(header);
        return;
    }
    FxMapDatasStruct& data = *node.data;
    BinaryStream* values = m_builder.newStream();

    // Pattern type 1 is image slot 0, and types from 256 on are slot type - 256, so 300 is slot
    // 44. Types 2 to 255 are built-in shapes with index type - 2, held to 16: type 5 gives 3 and
    // type 200 gives 16. Anything below 1 draws no pattern and keeps kind 0.
    const int pattern = m_parameters.readParameter<int>(data, "patterntype");
    uint32_t kind = 0;
    uint32_t index = 0;
    if (pattern == 1) {
        kind = 2;
    } else if (pattern >= 2 && pattern <= 255) {
        kind = 1;
        index = uint32_t(std::min(pattern - 2, 16));
        // Index 14 needs version 3; 15 and 16 need version 6.
        if (index >= 14)
            m_records.raiseVersion(index >= 15 ? 6 : 3);
    } else if (pattern >= 256) {
        kind = 2;
        index = uint32_t(pattern - 256);
    }

    // From here on, the order of the writes is the order of the values in their stream. Each
    // returned code goes into its own pair of header bits, so a value moved or added here changes
    // the format.
    header |= uint32_t(m_parameters.writeParameter<int>(data, m_node, FxUsual, "randomseed", *values)) << 4;
    int blending = 0;
    // Without a pattern only the seed and the branch offset are stored; the offset is written in
    // both cases, between the opacity and the other pattern values.
    if (kind != 0) {
        const int opacity = m_node.type == 2
                                ? m_parameters.writeGrayscaleParameter(data, m_node, FxUsual, "opacity", *values)
                                : m_parameters.writeColorParameter(data, m_node, FxUsual, "opacity", *values);
        header |= uint32_t(opacity) << 19;
    }
    header |= uint32_t(m_parameters.writeParameter<Data::Vec<float, 2>>(data, m_node, FxUsual, "branchoffset", *values))
              << 21;
    if (kind != 0) {
        header |= uint32_t(m_parameters.writeParameter<Data::Vec<float, 2>>(data, m_node, FxUsual, "frameoffset", *values))
                  << 23;
        header |= uint32_t(m_parameters.writeParameter<Data::Vec<float, 2>>(data, m_node, FxUsual, "patternsize", *values))
                  << 25;
        header |= uint32_t(m_parameters.writeParameter<float>(data, m_node, FxUsual, "patternrotation", *values)) << 27;
        header |= uint32_t(m_parameters.writeParameter<float>(data, m_node, FxUsual, "patternsuppl", *values)) << 29;
        // Bit 18: not Add Sub; the image word's bit 5 tells Alpha Blend from Max.
        blending = m_parameters.readParameter<int>(data, "blendingmode");
        if (blending != 0)
            header |= 1u << 18;
    }

    uint32_t image = 0;
    if (kind == 2) {
        // Starts as the slot from the pattern type, which stays in force when "imageindex" is left
        // at its default. A constant comes back through this variable with code 1 and replaces the
        // slot.
        int handedBack = int(index);
        const int code = m_parameters.writeParameter<int>(data, m_node, FxUsual, "imageindex", *values, &handedBack);
        if (code == 1)
            index = uint32_t(handedBack);
        bool fellBack = false;
        // With code 2 a program picks the slot, so its number can't be checked here; it is enough
        // that one slot exists. The low two bits of the image word then hold 2.
        if (code == 2 && !m_patternTypes.empty()) {
            image = 2;
        } else if (index >= m_patternTypes.size() || m_patternTypes[index] != m_node.type) {
            kind = 0;
            index = 0;
            // The header has eight bits for the index. A slot such as 300 goes into the value
            // stream instead, with 1 in the low bits of the image word, and the header's index
            // field stays 0.
            fellBack = true;
        } else if (index >= 256) {
            values->writeUInt32(index);
            image = 1;
        }
        if (!fellBack) {
            if (m_parameters.readParameter<bool>(data, "imagepremul"))
                image |= 0x10;
            image |= uint32_t(std::clamp(m_parameters.readParameter<int>(data, "imagefiltering"), 0, 2)) << 2;
        }
    }

    // Tested after the image lookup because a dropped image resets the kind, and the blend bit
    // must not be set for a quadrant that draws nothing.
    if (kind != 0 && blending == 2)
        image |= 0x20;
    header |= kind << 6;
    if (index < 256)
        header |= index << 8;
    // The image word is present only when it isn't 0, and bit 31 of the header tells the reader to
    // expect it. The extra word needs version 4.
    if (image != 0) {
        block.writeUInt32(header | 0x80000000u);
        block.writeUInt32(image);
        m_records.raiseVersion(4);
    } else {
        block.writeUInt32(header);
    }
    // The mask covers the codes of all header values: bits 4-5 for the seed and 19-30 for the
    // rest. With none of them set and no image index or index program in the stream, there is
    // nothing to point to and the reference is left out. A new value code outside these bits would
    // need the mask extended.
    if ((header & 0x7FF80030u) != 0 || (image & 3) != 0)
        block.writeFixup(values->slot());
}

uint32_t FxMapTreeWriter::writeSwitch(FxMapNodesStruct& node, BinaryStream& values, Frame& frame)
{
    frame.children = {fxConnectedNode(node, "output0"), fxConnectedNode(node, "output1")};
    frame.childCount = 2;
    uint32_t header = 1;
    if (node.data) {
        header |= uint32_t(m_parameters.writeParameter<int>(*node.data, m_node, FxUsual, "randomseed", values)) << 4;
        bool selected = false;
        // The constant is asked for even when it is the default, since the choice itself is stored
        // in bits 6-7: 0 or 1 for a fixed branch, 2 for a program. A fixed true with no stored
        // seed gives 1 + 64 = 65.
        const int code = m_parameters.writeParameter<bool>(*node.data, m_node, FxHandedBack, "switch", values, &selected);
        header |= (code == 2 ? 2u : uint32_t(selected)) << 6;
    }
    return header;
}

uint32_t FxMapTreeWriter::writeMultiSwitch(FxMapNodesStruct& node, BinaryStream& values, Frame& frame)
{
    frame.children = {fxConnectedNode(node, "output0"), fxConnectedNode(node, "output1")};
    frame.childCount = 2;
    // The third branch is optional and the number of branches is stored from bit 8 on. With
    // "outputn" connected, no stored seed and a "switch" code of 1, the header is 2 + 768 + 64 =
    // 834.
    if (FxMapNodesStruct* extra = fxConnectedNode(node, "outputn")) {
        frame.children[2] = extra;
        frame.childCount = 3;
    }
    uint32_t header = 2 | uint32_t(frame.childCount) << 8;
    if (node.data) {
        header |= uint32_t(m_parameters.writeParameter<int>(*node.data, m_node, FxUsual, "randomseed", values)) << 4;
        header |= uint32_t(m_parameters.writeParameter<int>(*node.data, m_node, FxUsual, "switch", values)) << 6;
    }
    return header;
}

uint32_t FxMapTreeWriter::writeIteration(FxMapNodesStruct& node, BinaryStream& values, Frame& frame)
{
    // The repeated content, on "output1", is stored before the background on "output0". A missing
    // background is left out altogether, not written as 0, and bit 6 tells which form the block
    // has.
    frame.children[0] = fxConnectedNode(node, "output1");
    frame.childCount = 1;
    uint32_t header = 3;
    if (FxMapNodesStruct* background = fxConnectedNode(node, "output0")) {
        frame.children[1] = background;
        frame.childCount = 2;
        header |= 1u << 6;
    }
    uint32_t count = 1;
    if (node.data) {
        header |= uint32_t(m_parameters.writeParameter<int>(*node.data, m_node, FxUsual, "randomseed", values)) << 4;
        // A value left at its default writes nothing and returns code 0, so the count stays 1. For
        // a program, bit 7 is set and the count field also holds 1.
        int added = 1;
        const int code = m_parameters.writeParameter<int>(*node.data, m_node, FxUsual, "numberadded", values, &added);
        if (code == 1)
            count = uint32_t(added);
        else if (code == 2)
            header |= 1u << 7;
    }
    // The record holds the count in 20 bits: a larger one is held to the largest it takes, said
    // once; a negative count draws no copy.
    constexpr uint32_t largestCount = 0xFFFFF;
    // The cast back to int recovers the sign: -5 ends here as 0 instead of being taken for a huge
    // count and held to the largest one.
    if (int(count) < 0) {
        count = 0;
    } else if (count > largestCount) {
        cookerLog.warning(QStringLiteral("FX-map of node %1: Iterate %2 draws %3 copies, the most it can, of the %4 "
                                         "its \"numberadded\" asks for")
                              .arg(m_node.uid)
                              .arg(node.uid)
                              .arg(largestCount)
                              .arg(count));
        count = largestCount;
    }
    // The count starts at bit 8: 12 copies with no other bit set give 3 + 12 * 256 = 3075.
    return header | count << 8;
}

// The pattern slot number of an input identifier: "inputpattern" 0, "inputpattern:N" N; -1
// for other inputs, -2 for a number beyond the slots a record can hold.
long long patternSlotOf(const char* identifier)
{
    static constexpr char prefix[] = "inputpattern";
    if (std::strncmp(identifier, prefix, sizeof prefix - 1) != 0)
        return -1;
    // Only the prefix has to match, and without a colon right after it the slot is 0. Reading
    // stops at the first character that isn't a digit, so "inputpattern:12a" is slot 12 and
    // "inputpattern:" is slot 0.
    const char* rest = identifier + sizeof prefix - 1;
    if (*rest != ':')
        return 0;
    long long number = 0;
    for (const char* digit = rest + 1; *digit >= '0' && *digit <= '9'; ++digit) {
        number = number * 10 + (*digit - '0');
        // Tested after each digit, so a long run of digits is turned down before the number can
        // overflow.
        if (number > MaxPatternSlot)
            return -2;
    }
    return number;
}

} // namespace

bool RecordWriter::writeFxMap(CompNodeStruct& node, NodeRecordContext& record)
{
    fillNodeSizeContext(node, record, 8);
    node.setFlag(CompNodeStruct::ReadsRandomSeed);

    std::vector<uint32_t> slotIndices;
    std::vector<uint32_t> slotTypes;
    for (const Connection& connection : node.inputs) {
        if (!connection.identifier || !connection.source)
            continue;
        const long long slot = patternSlotOf(connection.identifier);
        if (slot == -2)
            return fail(node, tr("its pattern input \"%1\" is beyond the last pattern slot %2")
                                  .arg(QString::fromUtf8(connection.identifier))
                                  .arg(MaxPatternSlot));
        if (slot < 0)
            continue;
        // Slots skipped by the numbering still need an entry, as the index list has no gaps. With
        // slots 0 and 3 connected, slots 1 and 2 borrow the order index of slot 3's image but keep
        // type 0, which marks them as not connected for the type check in the quadrants. A later
        // connection for such a slot overwrites both.
        if (size_t(slot) >= slotIndices.size()) {
            slotIndices.resize(size_t(slot) + 1, connection.source->orderIndex);
            slotTypes.resize(size_t(slot) + 1, 0);
        }
        slotIndices[size_t(slot)] = connection.source->orderIndex;
        slotTypes[size_t(slot)] = connection.source->type;
    }

    BinaryStream& params = record.parameterPart;
    // 3 stands for a connected background image, whose index is then the first parameter;
    // otherwise the field holds the code of the background value.
    uint32_t background = 3;
    if (!writeConnectedOrderIndex(node, "background", params))
        background = uint32_t(node.type == 2 ? m_parameters.writeGrayscaleParameter(node, node, FxUsual, "background", params)
                                             : m_parameters.writeColorParameter(node, node, FxUsual, "background", params));
    uint32_t word = background;
    word |= uint32_t(m_parameters.writeParameter<float>(node, node, FxUsual, "hurst", params)) << 2;
    word |= uint32_t(m_parameters.writeParameter<float>(node, node, FxUsual, "opacitymult", params)) << 4;
    word |= uint32_t(m_parameters.writeParameter<Data::Vec<float, 4>>(node, node, FxUsual, "renderroi", params)) << 6;
    word |= uint32_t(m_parameters.writeParameter<Data::Vec<float, 4>>(node, node, FxUsual, "tilingroi", params)) << 8;
    // Bits 10-25 hold the slot count. The highest slot accepted is 65534, so the count is at most
    // 65535 and can't reach the culling flag in bit 26.
    word |= uint32_t(std::min<size_t>(slotIndices.size(), 65535)) << 10;
    if (m_parameters.readParameter<bool>(node, "culling")) {
        word |= 1u << 26;
        raiseVersion(5);
    }
    record.staticPart.writeUInt32(word);

    // The tree is written only after all slots are collected, because its quadrants check their
    // images against the complete list of types. A map without a root, or whose root can't be
    // written, stores 0 and the record still succeeds.
    BinaryStream* program = nullptr;
    if (!node.fxMap.empty() && node.fxMap.front() && node.fxMap.front()->root) {
        FxMapStruct& fxMap = *node.fxMap.front();
        program = FxMapTreeWriter(*this, m_parameters, m_builder, fxMap, slotTypes, node).write(fxMap.root);
    }
    if (program)
        record.staticPart.writeFixup(program->slot());
    else
        record.staticPart.writeUInt32(0);
    // The index list closes the static part; its length is the count in the word written first.
    for (uint32_t index : slotIndices)
        record.staticPart.writeUInt32(index);
    return true;
}

} // namespace Zelk::Cooker::Detail
