/*
 * Turns a pass's nodes, inputs and outputs into one contiguous linked buffer. The emit method
 * first settles which nodes stay and how they are numbered, packs the values of open inputs, then
 * writes a root piece section by section, lays out the other pieces behind it and at last patches
 * the references that need final numbers. The steps communicate through bits in NodeEntry::flags
 * and through NodeNumbering, so their order matters: marks set by one step decide what a later one
 * writes. Several counts are written before the sections they describe, so both places must walk
 * the same nodes.
 */
#include "linker/core/LinkFailure.h"
#include "linker/passes/PassContext.h"
#include "linker/passes/PieceSharing.h"
#include "package/io/assembly/AssemblyReader.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

namespace Dyx::Linker::Detail {

namespace {

// Set on nodes that get a record in the root. The loops that write records, dependencies and node
// information all test this bit, so the three sections list the same nodes in the same order.
constexpr uint32_t NodeKept = 0x01;
constexpr uint32_t NodeMarksReaders = 0x04;
// Set on a node that is read by one carrying NodeMarksReaders; flagRecords turns it into bit 0x80
// of the record's first byte.
constexpr uint32_t NodeReadByMarker = 0x08;
constexpr uint32_t NodeStored = 0x10;
constexpr uint32_t NodeHasReader = 0x20;
constexpr uint32_t NodeNoDependencies = 0x40;
// Table entry of a node that pruning removed; 0 could not serve, as it is a valid node number.
constexpr uint32_t Unnumbered = 0xFFFFFFFF;
constexpr uint32_t TimeInputUid = 0x80000000;
constexpr uint32_t HoleWord = 0xFFDDFFDD;
constexpr uint32_t PaddingWord = 0xFFFFFFFF;
// Largest value of a 12-bit user count. It doubles as the sign that the user list is left out.
constexpr uint64_t ManyUsers = 4095;
constexpr uint64_t TailAlignment = 64;

// What a node's kind demands: Plain nothing, StoringReader that the nodes it reads are stored,
// Storing the same and that it is stored itself.
enum class KindClass { Plain, StoringReader, Storing };

KindClass emissionKindClass(uint32_t header)
{
    // Only the low byte selects the class, so header 0x1207 is kind 7 and a StoringReader. A kind
    // in neither list, such as 8 or 50, falls through to Storing, the class that stores the most.
    const uint32_t kind = header & 0xFF;
    if (kind <= 1 || (kind >= 4 && kind <= 6) || kind == 12 || kind == 13 || (kind >= 29 && kind <= 35) ||
        kind == 44 || kind == 45)
        return KindClass::Plain;
    if (kind == 2 || kind == 3 || kind == 7 || (kind >= 14 && kind <= 17) || (kind >= 24 && kind <= 27) ||
        (kind >= 37 && kind <= 39))
        return KindClass::StoringReader;
    return KindClass::Storing;
}

// Writes the low byte first, one byte at a time, so the position needs no alignment and the result
// does not depend on the host's byte order.
void emissionPut16(uint8_t* at, uint16_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

void emissionPut32(uint8_t* at, uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        at[b] = uint8_t(v >> (8 * b));
}

std::string emissionHex(uint32_t value)
{
    // Two prefix characters, eight digits and the terminating null fill the 11 bytes exactly.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

uint32_t emissionGet32(const uint8_t* at)
{
    // Copying the bytes allows an unaligned position. The value comes in host byte order, which
    // matches emissionPut32 on a little-endian host.
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// The header holds output and open-input counts and input slots in 16 bits: a link that
// needs more fails instead of writing wrapped numbers.
void emissionCheck16(uint64_t value, const char* what)
{
    if (value > 0xFFFF)
        throw LinkFailure(LinkIncomplete, "Linker: " + std::to_string(value) + " " + what +
                                              " exceed the 65535 the linked buffer holds");
}

// The engine evaluates a node after the nodes it reads: dependencies that form a cycle can
// only come from damaged node data. Refused, naming a node on the cycle.
void emissionRefuseCycles(const std::vector<NodeEntry>& nodes)
{
    // Topological ordering: pending counts the reads of a node that are not yet satisfied. A
    // dependency listed twice is counted twice here and entered twice in readers, so the two stay
    // balanced.
    std::vector<uint32_t> pending(nodes.size());
    std::vector<std::vector<uint32_t>> readers(nodes.size());
    std::vector<uint32_t> ready;
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        pending[i] = uint32_t(nodes[i].dependencies.size());
        for (uint32_t d : nodes[i].dependencies) {
            // Checked before d indexes readers. Later steps use the dependencies as node indices
            // too.
            if (d >= nodes.size())
                throw LinkFailure(Dyx::Vuv::CorruptAssembly, "Corrupt assembly file: node " +
                                                                 std::to_string(nodes[i].localIndex) + " reads node " +
                                                                 std::to_string(d) + " of " + std::to_string(nodes.size()));
            readers[d].push_back(i);
        }
        if (pending[i] == 0)
            ready.push_back(i);
    }
    size_t ordered = 0;
    while (!ready.empty()) {
        const uint32_t node = ready.back();
        ready.pop_back();
        ++ordered;
        for (uint32_t reader : readers[node]) {
            if (--pending[reader] == 0)
                ready.push_back(reader);
        }
    }
    // A node on a cycle, or one that depends on a cycle, never drops to zero pending reads, so any
    // shortfall proves a cycle.
    if (ordered == nodes.size())
        return;
    // Every unordered node reads an unordered node: walking such reads long enough ends on the cycle.
    uint32_t node = 0;
    // At least one node is still pending here, so the search ends inside the vector.
    while (pending[node] == 0)
        ++node;
    // The start may only lead into the cycle. If node 0 reads 1, and 1 and 2 read each other, the
    // three steps go to 1, 2 and 1, so node 1 is named and not node 0.
    for (size_t step = 0; step < nodes.size(); ++step) {
        for (uint32_t d : nodes[node].dependencies) {
            if (pending[d] != 0) {
                node = d;
                break;
            }
        }
    }
    throw LinkFailure(Dyx::Vuv::CorruptAssembly, "Corrupt assembly file: the node dependencies form a cycle through node " +
                                                     std::to_string(nodes[node].localIndex));
}

// The engine takes every open input's words from the input block, and "$time" as the one
// float of class 0: an assembly whose input types break that is refused here with the
// engine's own words, not written into a buffer the engine then refuses.
void emissionRefuseMisplacedInputs(const std::map<uint32_t, InputEntry>& inputs, const InputPacking& packing)
{
    constexpr uint32_t EngineClass0Words = 16;
    constexpr uint32_t FloatType = 0;
    const uint64_t blockWords = packing.words.size();
    for (const auto& [uid, input] : inputs) {
        if (input.flags & InputEntry::Bound)
            continue;
        const uint32_t words = Dyx::Vuv::inputComponentCount(input.type);
        // The lower bound is tested before the subtraction, which would wrap otherwise. An input
        // of 4 words at slot 20 needs a block of at least 8 words. A type with no components is
        // refused as well.
        const bool placed = uid == TimeInputUid
            ? input.slot == 0 && input.type == FloatType
            : words != 0 && input.slot >= EngineClass0Words &&
                  uint64_t(input.slot - EngineClass0Words) + words <= blockWords;
        if (!placed)
            throw LinkFailure(Dyx::Vuv::CorruptAssembly,
                              "Corrupt assembly file: input " + emissionHex(uid) + " at slot " +
                                  std::to_string(input.slot) + " (" + std::to_string(words) +
                                  " words) lies outside the input block");
    }
}

uint32_t emissionCeilLog2(uint32_t n)
{
    // Subtracting one first keeps exact powers of two: 4 gives bit_width(3) = 2, while 5 gives
    // bit_width(4) = 3.
    return n <= 1 ? 0 : uint32_t(std::bit_width(n - 1));
}

// How emission numbers the nodes: sharing sends a merged node to the node that stays for it
// (canonical); numbering gives every kept node its place in the buffer (table).
struct NodeNumbering
{
    // Empty when no sharing ran, which means each node stands for itself. It is a copy made before
    // numberNodes overwrites table, so a merged node can still be traced to the one that stays.
    std::vector<uint32_t> canonical;
    // Holds the sharing map until numberNodes rewrites it in place with final numbers. Empty means
    // that a node's number is its index.
    std::vector<uint32_t> table;
    uint32_t count = 0;

    uint32_t canonicalOf(uint32_t i) const { return canonical.empty() ? i : canonical.at(i); }
    uint32_t numberOf(uint32_t i) const { return table.empty() ? i : table.at(i); }
};

// Sharing: merged nodes, and two dependencies merged into one node made one dependency.
NodeNumbering shareNodes(PassContext& pass)
{
    NodeNumbering numbering;
    // Sharing runs only when one of the two low bits of option 1 is set; otherwise both maps stay
    // empty.
    if (pass.settings->option(1) & 3) {
        PieceSharing sharing(pass.settings->option(1));
        sharing.run(pass);
        numbering.table = sharing.indexMap();
    }
    numbering.canonical = numbering.table;
    numbering.count = uint32_t(pass.nodes.size());
    if (!numbering.canonical.empty()) {
        for (NodeEntry& node : pass.nodes) {
            for (uint32_t& d : node.dependencies)
                d = numbering.canonicalOf(d);
            // The sort is needed because unique removes only neighbouring duplicates. With node 7
            // merged into node 2, the list 5, 2, 7 becomes 5, 2, 2 and ends as 2, 5.
            std::sort(node.dependencies.begin(), node.dependencies.end());
            node.dependencies.erase(std::unique(node.dependencies.begin(), node.dependencies.end()),
                                    node.dependencies.end());
        }
    }
    return numbering;
}

// Output marks: the nodes of exported outputs are stored, and when outputs are pruned, every
// node they need is kept. Counted over the outputs the table writes, so the count always
// matches the records.
uint32_t markOutputs(PassContext& pass, const NodeNumbering& numbering)
{
    uint32_t exportedCount = 0;
    std::vector<uint32_t> walk;
    for (auto& [uid, output] : pass.outputs) {
        if (!(output.flags & OutputEntry::Exported))
            continue;
        // The marks must land on the node that stays, since a merged node gets no record of its
        // own.
        const uint32_t n = numbering.canonicalOf(output.node);
        // Without pruning NodeKept is not set here; numberNodes or keepNodes sets it instead.
        if (pass.pruneOutputs) {
            walk.assign(1, n);
            while (!walk.empty()) {
                NodeEntry& node = pass.nodes.at(walk.back());
                walk.pop_back();
                // Stops the walk at a node already visited, also when an earlier output reached
                // it, so shared dependencies are expanded once.
                if (node.flags & NodeKept)
                    continue;
                node.flags |= NodeKept;
                for (uint32_t d : node.dependencies)
                    walk.push_back(numbering.canonicalOf(d));
            }
        }
        ++exportedCount;
        pass.nodes.at(n).flags |= NodeStored;
    }
    return exportedCount;
}

// Numbering: kept nodes that stay for themselves in order; a merged node takes the number
// of the node that stays for it.
void numberNodes(PassContext& pass, NodeNumbering& numbering)
{
    std::vector<uint32_t>& table = numbering.table;
    // With neither sharing nor pruning the indices already are the numbers, and count is the node
    // count set by shareNodes.
    if (table.empty() && !pass.pruneOutputs)
        return;
    std::vector<NodeEntry>& nodes = pass.nodes;
    const bool wasEmpty = table.empty();
    table.resize(nodes.size(), 0);
    uint32_t count = 0;
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        // The table is read and rewritten in one sweep: entries below i are final numbers, the
        // rest still name the node that stays. A merged node therefore gets its final number when
        // the node it merged into has the lower index. Without pruning, the map 0, 1, 1, 3 becomes
        // 0, 1, 1, 2 and count is 3.
        const uint32_t t = table[i];
        const bool own = wasEmpty || t == i;
        if (!pass.pruneOutputs || (nodes[i].flags & NodeKept)) {
            if (own) {
                nodes[i].flags |= NodeKept;
                table[i] = count++;
            } else {
                table[i] = table.at(t);
            }
        } else {
            table[i] = own ? Unnumbered : table.at(t);
        }
        nodes[i].globalIndex = table[i];
    }
    numbering.count = count;
}

// The input value block; null when the packing holds no words.
Piece* writeInputBlock(PassContext& pass, const InputPacking& packing)
{
    // The packing can be empty although inputs exist, for instance when all are bound or "$time"
    // is the only open one.
    if (packing.words.empty())
        return nullptr;
    Piece* inputBlock = &pass.pieces.allocate(16);
    PieceWriter blockWriter;
    blockWriter.open(*inputBlock, pass.mainStore);
    blockWriter.reserve(packing.words.size() * 4);
    for (uint32_t w : packing.words)
        blockWriter.put32(w);
    blockWriter.close();
    return inputBlock;
}

// Marks every node that stays as kept and counts the dependencies the root lists.
uint64_t keepNodes(PassContext& pass, const NodeNumbering& numbering)
{
    uint64_t dependencyCount = 0;
    for (NodeEntry& node : pass.nodes) {
        // With a table, merged and pruned nodes lack NodeKept after numberNodes and are passed
        // over; with an empty table every node stays. The sum has to equal the number of words
        // writeDependencies puts out.
        if (!numbering.table.empty() && !(node.flags & NodeKept))
            continue;
        node.flags |= NodeKept;
        dependencyCount += node.dependencies.size();
    }
    return dependencyCount;
}

// The root's header: outputs, node records, code generation, the input block, the native
// code, the constant pool and the tail piece offsets. Returns the root offset of the slot
// that receives the tail pieces' start.
uint64_t writeRoot(PassContext& pass, PieceWriter& writer, const NodeNumbering& numbering, uint32_t exportedCount,
                   uint64_t dependencyCount, Piece* inputBlock)
{
    // The reservation below also covers later writers. The 56 bytes are the fixed fields,
    // including the last four from writeNodeInformation, and the 8 bytes per node are a record
    // reference and an information word.
    uint64_t openInputBytes = 0;
    for (const auto& [uid, input] : pass.inputs) {
        if (!(input.flags & InputEntry::Bound))
            openInputBytes += 8 + (input.users.size() < ManyUsers ? 4 * input.users.size() : 0);
    }
    // The open-input table is reserved with the rest: its writers trust the reservation.
    writer.reserveExact(56 + 12 * uint64_t(pass.outputs.size()) + 4 * dependencyCount +
                        8 * uint64_t(numbering.count) + openInputBytes);
    // The platform takes five bits from bit 10 up: platform 3 gives 0x0C8E.
    writer.put16(uint16_t(((pass.settings->platform() & 0x1F) << 10) | 0x8E));
    writer.put16(uint16_t(exportedCount));
    for (const auto& [uid, output] : pass.outputs) {
        if (!(output.flags & OutputEntry::Exported))
            continue;
        // A record is 12 bytes: uid, 16-bit format, flag byte, kind byte and node number. The
        // exported test above is the one markOutputs counts with, which keeps the count and the
        // records in step.
        writer.put32(uid);
        writer.put16(uint16_t(output.format));
        writer.put8((output.flags & OutputEntry::Flagged) ? 0x80 : 0);
        writer.put8(uint8_t(output.kind));
        writer.put32(numbering.numberOf(numbering.canonicalOf(output.node)));
    }
    writer.put32(numbering.count);
    // Numbers were handed out in index order, so the reference at position n belongs to node
    // number n.
    for (NodeEntry& node : pass.nodes) {
        if (node.flags & NodeKept)
            writer.putPieceRef(*node.record);
    }
    const uint32_t level = pass.settings->codeGenLevel();
    // The two bytes of the level trade places above the enable byte: level 0x0305 with enable 1
    // gives 0x00050301.
    writer.put32((pass.settings->codeGenEnabled() & 0xFF) | (level & 0xFF00) | ((level & 0xFF) << 16));
    writer.put32(inputBlock ? uint32_t(inputBlock->length) : 0);
    writer.putPieceRefOrZero(inputBlock);
    Piece* codePiece = pass.codePiece;
    // The code writer may stand beyond the length recorded in the piece, so the larger value
    // counts. The piece must exist even without native code; its length of 0 then gives a zero
    // reference.
    codePiece->length = std::max<uint64_t>(codePiece->length, pass.codeWriter.position());
    writer.put32(uint32_t(codePiece->length));
    writer.putPieceRefOrZero(codePiece->length != 0 ? codePiece : nullptr);
    Piece* pool = nullptr;
    if (!pass.compileUnit.constants.empty()) {
        // Has to come before the pool piece is set up, because the address and size of poolWords
        // are taken right after it.
        pass.compileUnit.layoutPool();
        pool = &pass.pieces.allocate(16);
        pool->setExternal(pass.compileUnit.poolWords.data(), pass.compileUnit.poolWords.size() * 4);
    }
    writer.put32(pool ? uint32_t(pool->length) : 0);
    writer.putPieceRefOrZero(pool);
    writer.put32(uint32_t(pass.tailPieces.size()));
    uint64_t tailStartSlot = 0;
    if (pass.tailPieces.empty()) {
        writer.put32(0);
        writer.put32(0);
    } else {
        Piece& offsets = pass.pieces.allocate(8);
        PieceWriter offsetWriter;
        offsetWriter.open(offsets, pass.mainStore);
        offsetWriter.reserve(8 * pass.tailPieces.size());
        // Offsets count from the first tail piece and advance by lengths rounded up to 64: tails
        // of 100 and 10 bytes get offsets 0 and 128. The padding in writeTailPieces must follow
        // the same rounding.
        uint64_t at = 0;
        for (const Piece* tail : pass.tailPieces) {
            offsetWriter.put64(at);
            at += (tail->length + TailAlignment - 1) & ~(TailAlignment - 1);
        }
        offsetWriter.close();
        writer.putPieceRef(offsets);
        // The tail start is unknown until the other pieces are laid out, so the position of its
        // slot is kept for writeTailPieces to fill.
        tailStartSlot = writer.position();
        writer.put32(0);
    }
    writer.put32(uint32_t(dependencyCount));
    return tailStartSlot;
}

// Dependencies, and the flags they give: a node read twice, or read by a node that is not
// plain, is stored.
void writeDependencies(PassContext& pass, PieceWriter& writer, const NodeNumbering& numbering)
{
    for (NodeEntry& node : pass.nodes) {
        if (!(node.flags & NodeKept))
            continue;
        const KindClass kindClass = emissionKindClass(node.header);
        if (kindClass == KindClass::Storing)
            node.flags |= NodeStored;
        for (uint32_t d : node.dependencies) {
            writer.put32(numbering.numberOf(d));
            NodeEntry& read = pass.nodes.at(numbering.canonicalOf(d));
            // A first plain reader only sets NodeHasReader; the next one finds it set and stores
            // the node. If plain nodes 5 and 8 read node 3, it becomes stored at node 8. A reader
            // of another class stores it at once.
            if ((read.flags & NodeHasReader) || kindClass != KindClass::Plain)
                read.flags |= NodeStored;
            read.flags |= NodeHasReader;
            if (node.flags & NodeMarksReaders)
                read.flags |= NodeReadByMarker;
        }
    }
}

// Node information and the parameter block size.
void writeNodeInformation(PassContext& pass, PieceWriter& writer, const InputPacking& packing)
{
    for (const NodeEntry& node : pass.nodes) {
        // The count fills the low bits and the top bit carries NodeNoDependencies, so a flagged
        // node with no dependencies gives 0x80000000.
        if (node.flags & NodeKept)
            writer.put32(uint32_t(node.dependencies.size()) | ((node.flags & NodeNoDependencies) ? 0x80000000u : 0));
    }
    const ParameterCounters& counters = pass.counters;
    // Class 0 words are not part of this sum. The size is written as a power-of-two exponent of at
    // least 2: 3 words are raised to 4 and give 2, 20 words give 5.
    const uint32_t parameterWords =
        packing.inputWords + counters.class1Words + counters.class2Words + counters.class3Words;
    writer.put8(uint8_t(emissionCeilLog2(std::max<uint32_t>(4, parameterWords))));
    writer.put8(0);
    writer.put16(uint16_t(packing.openCount));
}

// Open inputs and their users, renumbered; followers take the slot of the input they follow.
void writeOpenInputs(PassContext& pass, PieceWriter& writer, const NodeNumbering& numbering)
{
    const std::vector<uint32_t>& table = numbering.table;
    for (auto& [uid, input] : pass.inputs) {
        if (input.flags & InputEntry::Follows) {
            // For a follower, input.uid names the input it follows, while the map key is its own
            // uid. resolveRootReferences reads the slot set here, so this step must run before it.
            const InputEntry* followed = pass.findInput(input.uid);
            input.slot = followed ? followed->slot : 0;
        }
        const bool open = !(input.flags & InputEntry::Bound);
        auto& users = input.users;
        if (open || (!table.empty() && input.row >= 0 && !(input.flags & InputEntry::Follows))) {
            if (!table.empty()) {
                // Users are still node indices at this point, so nodes without a record are
                // dropped first; after the renumbering below, the values could no longer index
                // pass.nodes.
                std::erase_if(users, [&](uint32_t u) { return !(pass.nodes.at(u).flags & NodeKept); });
                for (uint32_t& u : users)
                    u = table[u];
            }
            std::sort(users.begin(), users.end());
            users.erase(std::unique(users.begin(), users.end()), users.end());
        }
        if (!open)
            continue;
        // The count shares 16 bits with the type, which starts at bit 12: 3 users and type 2 give
        // 0x2003. From 4095 users on, the field reads 4095 and no list follows.
        const bool many = users.size() >= ManyUsers;
        writer.put16(uint16_t((many ? ManyUsers : users.size()) | (input.type << 12)));
        writer.put16(uint16_t(input.slot));
        writer.put32(uid);
        if (!many) {
            for (uint32_t u : users)
                writer.put32(u);
        }
    }
}

// Record flags: read as an image by a marking node, result not stored.
void flagRecords(PassContext& pass)
{
    for (NodeEntry& node : pass.nodes) {
        // A stored node that no marking node reads needs no change to its record. The test relies
        // on final marks, so it must follow markOutputs and writeDependencies.
        if (!(node.flags & NodeKept) || ((node.flags & NodeStored) && !(node.flags & NodeReadByMarker)))
            continue;
        PieceWriter recordWriter;
        recordWriter.attach(*node.record);
        uint8_t* record = recordWriter.skip(4);
        if (node.flags & NodeReadByMarker)
            record[0] |= 0x80;
        if (!(node.flags & NodeStored))
            record[2] |= 0x40;
        recordWriter.detach();
    }
}

// Tail pieces, each at a 64-byte boundary; their start goes into the slot the root left at
// tailStartSlot of the root's buffer (addressed once the buffer has grown for them).
void writeTailPieces(PassContext& pass, PieceWriter& writer, OutputBuffer& rootStore, uint64_t tailStartSlot)
{
    if (pass.tailPieces.empty())
        return;
    // Starts at 64 instead of 0 to cover the padding before the first tail, which is at most 63
    // bytes.
    uint64_t tailBytes = TailAlignment;
    for (const Piece* tail : pass.tailPieces)
        tailBytes += (tail->length + TailAlignment - 1) & ~(TailAlignment - 1);
    writer.reserveExact(tailBytes);
    auto padTo64 = [&] {
        // At position 100 the remainder is 36, so 28 zero bytes lead up to 128.
        const uint64_t misalign = writer.position() % TailAlignment;
        if (misalign != 0)
            std::memset(writer.skip(TailAlignment - misalign), 0, TailAlignment - misalign);
    };
    padTo64();
    // Read after the padding, so the slot holds the position of the first tail itself, the base of
    // the offsets table.
    emissionPut32(rootStore.bytes() + tailStartSlot, uint32_t(writer.position()));
    for (Piece* tail : pass.tailPieces) {
        padTo64();
        tail->placeInto(writer);
    }
}

// The references left in the root: node numbers, input slots, parameter regions and pool
// entries.
void resolveRootReferences(PassContext& pass, Piece& root, ByteBuffer& destination, const InputPacking& packing,
                           const NodeNumbering& numbering)
{
    const ParameterCounters& counters = pass.counters;
    // The regions follow one another behind class 0 and the inputs. With 16 class 0 words, 8 input
    // words and 4 class 1 words, base1 is 24 and base2 is 28.
    const uint32_t base1 = counters.class0Words + packing.inputWords;
    const uint32_t base2 = base1 + counters.class1Words;
    const uint32_t base3 = base2 + counters.class2Words;
    // A uid without an entry resolves to slot 0.
    auto inputSlot = [&](uint64_t uid) {
        const InputEntry* input = pass.findInput(uint32_t(uid));
        return input ? input->slot : 0;
    };
    auto poolIndex = [&](uint64_t entry) { return pass.compileUnit.constants.at(entry).load; };
    uint8_t* bytes = destination.data();
    for (const PieceRef& ref : root.refs) {
        if (ref.kind == PieceRef::PieceKind)
            continue;
        const uint64_t width = (ref.kind >= 3 && ref.kind <= 6) ? 2 : 4;
        // Tested before the slot is touched, and also for kinds that the switch then ignores.
        // Kinds 3 to 6 patch two bytes, the others four.
        if (ref.offset + width > root.length)
            throw PieceOverrun("reference slot outside the linked buffer");
        uint8_t* at = bytes + ref.offset;
        const uint64_t v = ref.value;
        switch (ref.kind) {
        case 2:
            if (v >= pass.nodes.size())
                throw LinkFailure(LinkIncomplete, "Linker: a node reference names node " + std::to_string(v) +
                                                      " of " + std::to_string(pass.nodes.size()));
            emissionPut32(at, numbering.numberOf(uint32_t(v)));
            break;
        case 3:
            // Adds to what the slot already holds: a stored 2 and an input at slot 20 give 22.
            // Kinds 4 to 6 overwrite the slot instead.
            emissionPut16(at, uint16_t(uint32_t(at[0] | (at[1] << 8)) + inputSlot(v)));
            break;
        case 4:
        case 5:
        case 6: {
            const uint32_t regionBase = ref.kind == 4 ? base1 : (ref.kind == 5 ? base2 : base3);
            emissionPut16(at, uint16_t(v + regionBase));
            break;
        }
        case 7:
            // The two low bits already in the slot pick a word within the input, and the result is
            // a byte offset: slot 20 with low bits 1 gives 84.
            emissionPut32(at, (inputSlot(v) + (emissionGet32(at) & 3)) * 4);
            break;
        case 8:
        case 9:
        case 10: {
            const uint32_t regionBase = ref.kind == 8 ? base1 : (ref.kind == 9 ? base2 : base3);
            // Same bases as kinds 4 to 6, but counted in bytes, hence the factor 4.
            emissionPut32(at, uint32_t(v + regionBase) * 4);
            break;
        }
        case 11:
            emissionPut32(at, poolIndex(v) * 4);
            break;
        case 12:
        case 13:
        case 14:
        case 15:
        case 16: {
            const uint32_t a = ref.kind == 12   ? inputSlot(v)
                               : ref.kind == 13 ? uint32_t(v) + base1
                               : ref.kind == 14 ? uint32_t(v) + base2
                               : ref.kind == 15 ? uint32_t(v) + base3
                                                : poolIndex(v);
            // The slot holds a word index in bits 5 to 20 and other data around it, which the mask
            // preserves. Shifting by 7 instead of 5 turns words into bytes: index 1 plus a base of
            // 20 gives 21, stored as 84 in the field. The sum stays clear of bit 21 while it is
            // below 0x4000.
            const uint32_t c = emissionGet32(at);
            emissionPut32(at, (c & 0xFFE0001F) | ((((c >> 5) & 0xFFFF) + a) << 7));
            break;
        }
        default:
            break;
        }
    }
    // Several kinds add to the slot's old content, so resolving the same reference twice would
    // give a wrong value.
    root.refs.clear();
}

} // namespace

// Gives each open input a slot and writes its value into the block. The map is walked in uid
// order, so the same inputs always get the same layout.
InputPacking packInputs(std::map<uint32_t, InputEntry>& inputs, uint32_t class0Words)
{
    InputPacking packing;
    std::vector<uint32_t>& words = packing.words;
    // Holes left by alignment, in the order they were left; scalars and pairs reuse them.
    std::vector<uint32_t> holes;
    uint32_t fill = 0;
    for (auto& item : inputs) {
        const uint32_t uid = item.first;
        InputEntry& input = item.second;
        if (input.flags & InputEntry::Bound)
            continue;
        ++packing.openCount;
        // The time input counts as open but takes no words in the block.
        if (uid == TimeInputUid) {
            input.slot = 0;
            continue;
        }
        const uint32_t n = Dyx::Vuv::inputComponentCount(input.type);
        // Serves as alignment mask: a scalar may go anywhere, a pair needs an even word, and
        // larger inputs need a multiple of 4.
        const uint32_t g = n <= 1 ? 0 : (n == 2 ? 1 : 3);
        const bool valueless = input.type == 5;
        auto put = [&](uint32_t at) {
            input.slot = class0Words + at;
            if (words.size() < at + n)
                words.resize(at + n, HoleWord);
            for (uint32_t k = 0; k < n; ++k)
                words[at + k] = valueless ? 0 : input.value[k];
        };
        bool placed = false;
        if (n == 1 || n == 2) {
            for (size_t h = 0; h < holes.size() && !placed; ++h) {
                const uint32_t e = holes[h];
                if (n == 1) {
                    holes.erase(holes.begin() + std::ptrdiff_t(h));
                    put(e);
                    // Ends the loop before h is used on the shortened list.
                    placed = true;
                } else if ((e & g) == 0 && h + 1 < holes.size() && holes[h + 1] == e + 1) {
                    holes.erase(holes.begin() + std::ptrdiff_t(h), holes.begin() + std::ptrdiff_t(h) + 2);
                    put(e);
                    placed = true;
                }
            }
        }
        if (placed)
            continue;
        // A scalar, a four-component input and another scalar show the scheme: the first takes
        // word 0, the second is aligned to word 4 and leaves holes 1, 2 and 3, and the last goes
        // into hole 1 while fill stays 8.
        const uint32_t a = (fill + g) & ~g;
        for (uint32_t e = fill; e < a; ++e)
            holes.push_back(e);
        if (words.size() < a)
            words.resize(a, HoleWord);
        put(a);
        fill = a + n;
    }
    for (uint32_t e : holes)
        words[e] = HoleWord;
    // Taken before the block is rounded up to four words: 6 input words make a block of 8, but the
    // parameter regions move by 6.
    packing.inputWords = fill;
    words.resize((words.size() + 3) & ~size_t(3), PaddingWord);
    return packing;
}

// Changes the pass on the way: node flags, dependency lists, input slots and user lists are
// rewritten, so a second call would not start from the same state.
void PassContext::emit(ByteBuffer& destination)
{
    // Comes first because it also proves that the dependencies are valid indices, which sharing
    // and marking then use.
    emissionRefuseCycles(nodes);
    NodeNumbering numbering = shareNodes(*this);
    const uint32_t exportedCount = markOutputs(*this, numbering);
    numberNodes(*this, numbering);

    InputPacking packing;
    Piece* inputBlock = nullptr;
    if (!inputs.empty()) {
        packing = packInputs(inputs, counters.class0Words);
        emissionRefuseMisplacedInputs(inputs, packing);
        inputBlock = writeInputBlock(*this, packing);
    }
    const uint64_t dependencyCount = keepNodes(*this, numbering);

    // The limits are tested before the root is opened over destination and before the values are
    // narrowed to 16 bits.
    emissionCheck16(exportedCount, "outputs");
    emissionCheck16(packing.openCount, "open inputs");
    for (const auto& [uid, input] : inputs) {
        if (!(input.flags & InputEntry::Bound))
            emissionCheck16(input.slot, "parameter words before an open input");
    }

    // The root piece, over the caller's buffer.
    OutputBuffer rootStore(destination);
    Piece& root = pieces.allocate(4);
    PieceWriter writer;
    writer.open(root, rootStore);
    const uint64_t tailStartSlot = writeRoot(*this, writer, numbering, exportedCount, dependencyCount, inputBlock);
    writeDependencies(*this, writer, numbering);
    writeNodeInformation(*this, writer, packing);
    writeOpenInputs(*this, writer, numbering);
    flagRecords(*this);
    // Follows flagRecords, which edits the node records through their own pieces, and precedes the
    // tails, which go behind everything else.
    pieces.layout(writer);
    writeTailPieces(*this, writer, rootStore, root.start + tailStartSlot);

    // The buffer's length.
    root.length = std::max<uint64_t>(root.length, writer.position());
    writer.detach();
    // Resized before the references are resolved, since resizing can move the bytes and the bounds
    // test there uses root.length.
    destination.resize(root.length);
    resolveRootReferences(*this, root, destination, packing, numbering);
}
} // namespace Dyx::Linker::Detail
