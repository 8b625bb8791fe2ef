// The composition of a host's output from channels of other outputs: channel shuffles over
// the source nodes, then a range node and a resize node when needed.
#include "linker/passes/PassContext.h"
#include "linker/passes/WiringRecords.h"

#include <algorithm>
#include <bit>
#include <set>

namespace Dyx::Linker::Detail {

namespace {

constexpr uint32_t ComposedImageKind = 5;

uint32_t composedCeilLog2(int32_t pixels)
{
    // Zero and negative sizes give 0, and a size between powers rounds up: 300 pixels give 9.
    return pixels <= 1 ? 0 : uint32_t(std::bit_width(uint32_t(pixels - 1)));
}

// A new node at the end of the node entries, its record opened in a new piece.
NodeEntry& appendComposedNode(PassContext& pass, uint32_t header, const FunctionPieceRef& function,
                              std::initializer_list<uint32_t> inputs, PieceWriter& writer)
{
    // The reference holds only until the next append, which can move the entries of the vector.
    // Callers that need the node later keep its globalIndex.
    NodeEntry& node = pass.nodes.emplace_back();
    node.header = header;
    node.record = &pass.pieces.allocate(4);
    node.functionRef = function;
    node.flags = 0;
    node.globalIndex = uint32_t(pass.nodes.size() - 1);
    node.localIndex = 0xFFFFFFFF;
    node.row = -1;
    // A shuffle with the same node on both inputs gets one dependency, although its record still
    // names the node twice.
    for (uint32_t input : inputs)
        if (std::find(node.dependencies.begin(), node.dependencies.end(), input) == node.dependencies.end())
            node.dependencies.push_back(input);
    // Left open on purpose: the caller fills the record and closes the writer.
    writer.open(*node.record, pass.mainStore);
    return node;
}

} // namespace

// Appends a chain of nodes in which each reads the one before, with last naming its end, and
// registers that end as an exported output.
void PassContext::composeOutput(const ComposedOutput& composed)
{
    const Api::ComposedOutputDesc& desc = composed.desc;
    uint32_t sourceNodes[4] = {0, 0, 0, 0};
    bool marked[4] = {false, false, false, false};
    std::set<uint32_t> others;
    std::optional<uint32_t> first;
    bool needsRange = false;
    for (int j = 0; j < 4; ++j) {
        const Api::ChannelSource& source = desc.channels[j];
        if (source.uid == 0) {
            needsRange = true;
            continue;
        }
        sourceNodes[j] = outputs[source.uid].node;
        // When ranges are used, equal bounds make the channel a constant, so its source is not
        // needed as a shuffle input. It can still become first, which supplies the header and
        // function.
        if (desc.useRanges == 0 || source.low != source.high) {
            marked[j] = true;
            others.insert(sourceNodes[j]);
        }
        if (!first)
            first = sourceNodes[j];
        needsRange = needsRange || (desc.useRanges != 0 && (source.low != 0.0f || source.high != 1.0f));
    }
    // The wiring operation refuses a composed output without any source.
    if (!first)
        return;
    // Header and function are copied, not referenced, because the appends below can move the
    // entries of nodes.
    const uint32_t c = nodes.at(*first).header;
    const FunctionPieceRef function = nodes.at(*first).functionRef;
    const WiringHeader fields = wiringHeaderOf(c);
    const uint8_t b16 = fields.functionDriven ? 1 : 0;
    // The first source is already input A of the first shuffle, so it must not come up again as
    // input B.
    others.erase(*first);

    // Channel shuffles: the first source node, then one more source node per shuffle.
    uint32_t a = *first;
    uint32_t b = others.empty() ? *first : *others.begin();
    uint32_t last = a;
    for (;;) {
        PieceWriter writer;
        NodeEntry& shuffle = appendComposedNode(*this, c, function, {a, b}, writer);
        const uint32_t index = shuffle.globalIndex;
        writer.reserve(16);
        writer.put8(7);
        writer.put8(fields.size);
        writer.put8(uint8_t(((b16 << 2) | fields.d) << 2));
        writer.put8(0);
        // Selectors 0 to 3 read input A and 4 to 7 input B. With red from node 5 channel 0, green
        // from node 9 channel 2 and alpha from node 12 channel 3, the first shuffle selects 0, 6
        // and 3. The second has the first shuffle as A and node 12 as B: it passes red and green
        // through as 0 and 1 and sets alpha to 7.
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t channel = std::min<uint32_t>(desc.channels[j].channel, 3);
            // Input B of the first shuffle may be the first source itself: its channels are
            // then read through input A, as the channels of a single source are.
            if (marked[j] && sourceNodes[j] == b && b != a)
                writer.put8(uint8_t(channel + 4));
            else if (a == *first)
                writer.put8(uint8_t(channel));
            else
                writer.put8(uint8_t(j));
        }
        putWiringNodeRef(writer, a);
        putWiringNodeRef(writer, b);
        if (fields.functionDriven)
            putWiringFunctionRef(writer, function);
        writer.close();
        // With a single source the set is already empty and this does nothing, so exactly one
        // shuffle is written. Four distinct sources take three.
        others.erase(b);
        a = last = index;
        if (others.empty())
            break;
        b = *others.begin();
    }

    if (needsRange) {
        float low[4], high[4], valueB[4], valueA[4];
        bool constantsA = false, constantsB = false;
        for (int j = 0; j < 4; ++j) {
            const Api::ChannelSource& source = desc.channels[j];
            // These defaults leave constantsA and constantsB unset, and the record then carries
            // neither value list.
            low[j] = 0.0f;
            high[j] = 1.0f;
            valueB[j] = 0.0f;
            valueA[j] = 1.0f;
            if (source.uid == 0) {
                valueA[j] = 0.0f;
                constantsA = true;
            } else if (desc.useRanges != 0 && source.low == source.high) {
                // All four values become the constant, and a list is requested only where it
                // departs from its default: a constant 1 needs valueB alone, a constant 0 valueA
                // alone.
                const float v = source.low;
                valueB[j] = valueA[j] = low[j] = high[j] = v;
                constantsA = constantsA || v != 1.0f;
                constantsB = constantsB || v != 0.0f;
            } else if (desc.useRanges != 0 && source.low > source.high) {
                // A reversed range is stored in ascending order with the two values exchanged: 0.8
                // to 0.2 becomes low 0.2, high 0.8, valueB 1 and valueA 0.
                low[j] = source.high;
                high[j] = source.low;
                valueB[j] = 1.0f;
                valueA[j] = 0.0f;
                constantsA = constantsB = true;
            } else if (desc.useRanges != 0) {
                low[j] = source.low;
                high[j] = source.high;
            }
        }
        PieceWriter writer;
        NodeEntry& range = appendComposedNode(*this, c, function, {last}, writer);
        writer.reserve(76);
        writer.put8(31);
        writer.put8(fields.size);
        writer.put8(uint8_t(((b16 << 2) | fields.d) << 2));
        // These bits tell which optional lists follow the bounds, so they must agree with the two
        // conditions below; valueB precedes valueA.
        writer.put8(uint8_t((constantsA ? 2 : 0) | (constantsB ? 8 : 0)));
        putWiringNodeRef(writer, last);
        if (fields.functionDriven)
            putWiringFunctionRef(writer, function);
        for (float v : low)
            writer.putFloat(v);
        for (float v : high)
            writer.putFloat(v);
        if (constantsB)
            for (float v : valueB)
                writer.putFloat(v);
        if (constantsA)
            for (float v : valueA)
                writer.putFloat(v);
        writer.close();
        last = range.globalIndex;
    }

    const bool resized = desc.width > 0;
    if (desc.mode != 0 || resized) {
        // A new size drops the function reference, and the flag bit, the record and the output
        // entry below must all agree on that.
        const FunctionPieceRef resizeFunction = resized ? FunctionPieceRef{nullptr, 0xFFFFFFFF} : function;
        PieceWriter writer;
        NodeEntry& resize = appendComposedNode(*this, c, resizeFunction, {last}, writer);
        writer.reserve(16);
        writer.put8(5);
        // One byte holds both exponents, the width in the upper half: 256 by 128 gives 0x87.
        writer.put8(resized ? uint8_t((composedCeilLog2(desc.width) << 4) | composedCeilLog2(desc.height))
                            : fields.size);
        writer.put8(uint8_t((fields.d << 3) | 6));
        writer.put8(uint8_t((((uint32_t(desc.mode) & 0xFF) | 4) << 2) | (resized ? 0 : b16)));
        writer.put32(0);
        putWiringNodeRef(writer, last);
        if (!resized && fields.functionDriven)
            putWiringFunctionRef(writer, function);
        writer.close();
        last = resize.globalIndex;
    }

    // An output already registered under this uid keeps its entry.
    if (outputs.count(composed.uid))
        return;
    const OutputEntry* whole = findOutput(desc.wholeSource);
    const uint32_t wholeFormat = whole ? whole->format : 0;
    // A negative half of the format is taken from the whole source, or is 0 without one. With
    // formatHigh 2, formatLow negative and a whole format of 0x1B, the result is 0x2B.
    const uint32_t high = desc.formatHigh < 0 ? (wholeFormat & ~uint32_t(0xF)) : (uint32_t(desc.formatHigh) << 4);
    const uint32_t low = desc.formatLow < 0 ? (wholeFormat & 0xF) : std::min<uint32_t>(uint32_t(desc.formatLow), 15);
    const bool functionFlag = fields.functionDriven && !resized;
    outputs[composed.uid] =
        OutputEntry{ComposedImageKind, high | low, last, composed.uid,
                    functionFlag ? OutputEntry::Exported | OutputEntry::Flagged : OutputEntry::Exported};
}

} // namespace Dyx::Linker::Detail
