// The host's wiring applied to the pass context: output selection, connections between
// graphs and input aliases.
#include "linker/passes/PassContext.h"
#include "linker/passes/WiringRecords.h"

namespace Dyx::Linker::Detail {

namespace {

constexpr int32_t WiringNodeRefKind = 2;

} // namespace

void putWiringFunctionRef(PieceWriter& writer, const FunctionPieceRef& function)
{
    // Only the function reference is reserved here; putWiringNodeRef relies on room its caller has
    // reserved.
    writer.reserve(4);
    if (function.word == 0xFFFFFFFF && function.piece)
        writer.putPieceRef(*function.piece);
    else
        writer.put32(function.word);
}

void putWiringNodeRef(PieceWriter& writer, uint32_t node)
{
    writer.putRef(WiringNodeRefKind, node, 0);
}

WiringHeader wiringHeaderOf(uint32_t header)
{
    WiringHeader fields;
    // The two exponents swap places: header bits 8 to 11 become the high half and bits 12 to 15
    // the low half, so 0x9A00 gives 0xA9.
    fields.size = uint8_t(((header >> 12) & 0xF) | (((header >> 8) & 0xF) << 4));
    fields.functionDriven = ((header >> 16) & 1) != 0;
    fields.d = uint8_t((header >> 20) & 3);
    fields.colour = (header & 1) != 0;
    return fields;
}

void PassContext::selectOutputs(bool selectionMode, const std::set<uint32_t>& selectedOutputs)
{
    // An empty list with the mode off excludes nothing, so pruning stays as it was. With the mode
    // on, an empty list removes every export.
    if (!selectionMode && selectedOutputs.empty())
        return;
    for (auto& [uid, output] : outputs) {
        const bool listed = selectedOutputs.count(uid) != 0;
        // With the mode on the listed outputs stay exported; with it off the listed ones are
        // dropped.
        if (listed != selectionMode)
            output.flags &= ~OutputEntry::Exported;
    }
    pruneOutputs = true;
}

// Replaces the record of the input's first reader by one that reads the output's node. An unknown
// uid or an input without readers leaves the context unchanged.
void PassContext::connect(uint32_t inputUid, uint32_t outputUid)
{
    InputEntry* input = findInput(inputUid);
    OutputEntry* output = findOutput(outputUid);
    if (!input || !output || input->users.empty())
        return;
    NodeEntry& g = nodes.at(input->users.front());
    const uint32_t h = output->node;
    const WiringHeader fields = wiringHeaderOf(g.header);
    const bool sourceColour = (nodes.at(h).header & 1) != 0;

    Piece& record = pieces.allocate(4);
    g.record = &record;
    // The output loses its Exported flag below, so this dependency is what still ties the source
    // node to its reader.
    g.dependencies.push_back(h);
    PieceWriter writer;
    writer.open(record, mainStore);
    writer.reserve(16);
    const uint8_t b16 = fields.functionDriven ? 1 : 0;
    Piece* extra = nullptr;
    if (fields.colour == sourceColour) {
        // The node becomes a copy of the source: kind 4 (grayscale) or 5 (colour).
        writer.put8(uint8_t(4 | (fields.colour ? 1 : 0)));
        writer.put8(fields.size);
        writer.put8(uint8_t(fields.d << 3));
        writer.put8(uint8_t(b16 | 2));
        writer.put8(0x1F);
        writer.put8(0);
        writer.put16(0);
        putWiringNodeRef(writer, h);
    } else if (fields.colour) {
        // A grayscale source read as colour: kind 1 over a constant gradient block.
        extra = &pieces.allocate(4);
        writer.put8(1);
        writer.put8(fields.size);
        writer.put8(uint8_t(((b16 << 2) | fields.d) << 2));
        writer.put8(0x20);
        putWiringNodeRef(writer, h);
        writer.put16(2);
        writer.put16(0);
        writer.putPieceRef(*extra);
    } else {
        // A colour source read as grayscale: kind 6, the grayscale conversion.
        writer.put8(6);
        writer.put8(fields.size);
        writer.put8(uint8_t(((b16 << 2) | fields.d) << 2));
        writer.put8(0);
        putWiringNodeRef(writer, h);
    }
    if (fields.functionDriven)
        putWiringFunctionRef(writer, g.functionRef);
    writer.close();
    // Both pieces go to mainStore, so the gradient block is opened only after the record's writer
    // has been closed.
    if (extra) {
        PieceWriter keys;
        keys.open(*extra, mainStore);
        keys.reserve(16);
        keys.put16(0);
        keys.put16(0);
        keys.put8(0);
        keys.put8(0xFF);
        keys.put16(0x8000);
        keys.put16(0xFFFF);
        keys.put32(0xFFFFFFFF);
        keys.put16(0x8000);
        keys.close();
    }
    // From here writeOutputMap treats the input as one with a value, unless it also follows
    // another input.
    input->flags |= InputEntry::Bound;
    output->flags &= ~OutputEntry::Exported;
    pruneOutputs = true;
}

void PassContext::followInput(uint32_t followedUid, uint32_t followerUid)
{
    InputEntry* followed = findInput(followedUid);
    InputEntry* follower = findInput(followerUid);
    if (!followed || !follower)
        return;
    // The followed input takes over the readers, so a later connect on it can find a reader even
    // if it had none of its own.
    followed->users.insert(followed->users.end(), follower->users.begin(), follower->users.end());
    follower->flags |= InputEntry::Bound | InputEntry::Follows;
    // Only the field changes; the map key stays, so findInput still finds the follower by its own
    // uid.
    follower->uid = followedUid;
}

} // namespace Dyx::Linker::Detail
