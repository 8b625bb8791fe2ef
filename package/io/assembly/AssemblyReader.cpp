/*
 * Reads an assembly file from a byte buffer into a DefinitionList. readAssembly() checks the
 * header, splits the rest into sections, lays the stored data chunks out in one offset space
 * (UnpackedData) and then decodes the definition entries, whose tables are offsets into that
 * space. Problems go to the MessageList and end the read, and the definitions reach the caller's
 * list only when the whole file has been decoded. Decoded nodes and input values are pointers, not
 * copies, so they depend on the unpacked data staying alive.
 */
#include "package/io/assembly/AssemblyReader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Dyx::Vuv {

namespace {

constexpr int32_t Severity = 2;
// The newest format: version 10 lets bitmap records carry their PNG file (format code 10).
constexpr uint32_t NewestAssemblyVersion = 10;

// Copies the bytes because p may have any alignment, which a cast to a uint32_t pointer would not
// allow. The value is taken in the byte order of the machine.
uint32_t u32At(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

uint16_t u16At(const uint8_t* p)
{
    uint16_t value;
    std::memcpy(&value, p, 2);
    return value;
}

// Compares by subtraction because offset + length could wrap around. With a bound of 100, offset
// 90 and length 20 fail since 20 > 100 - 90; the first test keeps that subtraction from going
// below zero.
bool fits(uint64_t offset, uint64_t length, uint64_t bound)
{
    return offset <= bound && length <= bound - offset;
}

// Only records the message; the caller still has to return failure itself.
void corrupt(MessageList& messages, const char* what)
{
    messages.add(Severity, CorruptAssembly, std::string("Corrupt assembly file: ") + what);
}

// One section of the file. payload points into the caller's buffer, just behind the entry table,
// and entry offsets count from there. Entry sizes are worked out only when stored is true, so the
// later passes skip the other sections.
struct Section
{
    bool stored = false;
    const uint8_t* payload = nullptr;
    uint64_t payloadSize = 0;
    std::vector<SectionEntry> entries;
};

// Every section from the header on, checked against the buffer.
bool parseSections(const Header& header, std::vector<Section>& sections)
{
    MessageList& messages = *header.messages;
    uint64_t start = header.headerSize;
    for (;;) {
        if (!fits(start, 8, header.bound)) {
            corrupt(messages, "section beyond the buffer");
            return false;
        }
        // Each section opens with its size in bytes and a word holding the entry count (low 16
        // bits), the last-section flag (bit 16) and eight bits that are 0 for a stored section
        // (from bit 17). The word 0x10003 means a stored last section with 3 entries, whose
        // payload begins at 8 + 8 * 3 = 32.
        const uint32_t sectionSize = u32At(header.data + start);
        const uint32_t word = u32At(header.data + start + 4);
        const uint64_t count = word & 0xFFFF;
        const uint64_t tableEnd = 8 + 8 * count;
        // A section must at least hold its own table. As that is 8 bytes or more, start advances
        // on every round and the loop ends even if no section carries the last flag.
        if (sectionSize < tableEnd || !fits(start, sectionSize, header.bound)) {
            corrupt(messages, "section size outside the buffer");
            return false;
        }
        Section section;
        section.stored = ((word >> 17) & 0xFF) == 0;
        section.payload = header.data + start + tableEnd;
        section.payloadSize = sectionSize - tableEnd;
        section.entries.resize(count);
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* record = header.data + start + 8 + 8 * i;
            SectionEntry& entry = section.entries[i];
            entry.offset = u32At(record);
            const uint32_t kindWord = u32At(record + 4);
            const uint32_t kind = kindWord & 0xFF;
            // Unknown kinds become 0, which matches neither the data chunks (1) nor the
            // definitions (2) looked for later.
            entry.kind = (kind >= 1 && kind <= 3) ? kind : 0;
            entry.info = kindWord & 0xFFFFFF00u;
            if (!section.stored)
                continue;
            // Offsets may repeat but not fall, otherwise the size computed below would wrap
            // around.
            if (entry.offset > section.payloadSize || (i > 0 && entry.offset < section.entries[i - 1].offset)) {
                corrupt(messages, "entry offset outside its section");
                return false;
            }
            // The file holds no entry sizes: an entry reaches to the next one's offset and the
            // last to the end of the payload. Offsets 0 and 40 in a payload of 100 bytes give
            // sizes 40 and 60.
            if (i > 0)
                section.entries[i - 1].size = entry.offset - section.entries[i - 1].offset;
        }
        if (section.stored && count > 0)
            section.entries.back().size = section.payloadSize - section.entries.back().offset;
        sections.push_back(std::move(section));
        if (word & 0x10000)
            return true;
        start += sectionSize;
    }
}

// Sorts the chunks' byte ranges and joins those that overlap or touch.
void mergeStoredRanges(std::vector<std::pair<uint64_t, uint64_t>>& ranges)
{
    // After sorting by begin, a range can only meet the last merged one. (0,10), (10,20), (30,40)
    // become (0,20), (30,40). Touching ranges must be joined because UnpackedData::holds() looks
    // for one range that covers a whole table, and a table may run across two chunks.
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<uint64_t, uint64_t>> merged;
    for (const auto& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    ranges = std::move(merged);
}

// Places the stored chunks in one offset space and notes in unpacked.stored which parts of it came
// from the file. The position of a chunk is the 13-bit number in its info times ChunkSpan. Chunks
// keep their file order, which decides the winner where they overlap.
bool assembleUnpacked(const std::vector<Section>& sections, UnpackedData& unpacked, MessageList& messages)
{
    struct Chunk
    {
        uint64_t pos;
        const uint8_t* bytes;
        uint64_t size;
    };
    std::vector<Chunk> chunks;
    for (const Section& section : sections) {
        if (!section.stored)
            continue;
        for (const SectionEntry& entry : section.entries)
            if (entry.kind == 1)
                chunks.push_back({uint64_t((entry.info >> 8) & 0x1FFF) * UnpackedData::ChunkSpan,
                                  section.payload + entry.offset, entry.size});
    }
    for (const Chunk& chunk : chunks)
        unpacked.stored.emplace_back(chunk.pos, chunk.pos + chunk.size);
    mergeStoredRanges(unpacked.stored);
    // A first chunk 0 is used where it lies unless another chunk follows it.
    if (chunks.size() == 1 && chunks[0].pos == 0) {
        // No copy is made here, so the definitions point into the caller's buffer, which must then
        // outlive them.
        unpacked.data = chunks[0].bytes;
        unpacked.size = chunks[0].size;
        return true;
    }
    // One zeroed block for the whole layout, within the limit; later chunks overwrite earlier ones.
    uint64_t size = 0;
    for (const Chunk& chunk : chunks)
        size = std::max(size, chunk.pos + chunk.size);
    // Checked before allocating, since a small chunk with a high number is enough to ask for a
    // large block.
    if (size > UnpackedData::MaxSize) {
        corrupt(messages, "data chunks too large");
        return false;
    }
    // Having no data is no error in itself; a definition with a non-empty table fails later in
    // holds().
    if (size == 0)
        return true;
    unpacked.storage = Zelk::makeZeroedUserBlock(size);
    for (const Chunk& chunk : chunks)
        std::memcpy(unpacked.storage.get() + chunk.pos, chunk.bytes, chunk.size);
    unpacked.data = unpacked.storage.get();
    unpacked.size = size;
    return true;
}

// Bit 17 selects the form of the word. 0x20003 has it set and gives kind 3 from the low four bits;
// 0x1000A has it clear and gives kind 5 with format 10 and the flag from bit 16.
OutputDesc decodeOutput(uint32_t word, uint32_t node)
{
    OutputDesc output;
    output.node = node;
    output.kind = (word & 0x20000) ? (word & 0xF) : 5;
    if (output.kind == 5) {
        output.format = word & 0xFFFF;
        output.flag = (word & 0x10000) != 0;
    }
    return output;
}

// 32-bit words of input values that the consumers read for these inputs.
uint64_t inputValueWords(const std::vector<InputDesc>& inputs, uint32_t version)
{
    // Inputs of types 0, 3 and 5 need 1 + 4 = 5 words up to version 7 and 9 words from version 8
    // on, where type 5 takes four. The sum must match what consumers read, because
    // parseDefinition() checks exactly this many words.
    uint64_t words = 0;
    for (const InputDesc& input : inputs) {
        if (input.type == 0xFFFF)
            continue;
        if (inputTypeHasValue(input.type))
            words += inputComponentCount(input.type);
        else if (input.type == 5 && version > 7)
            words += 4;
    }
    return words;
}

// Decodes one definition entry at p: two counts, the output uids, the inputs, then one record per
// variant with offsets into the unpacked data. The entry must come from a stored section, as its
// size is relied on. On failure the definition may be half filled and has to be discarded.
bool parseDefinition(const SectionEntry& entry, const uint8_t* p, const UnpackedData& unpacked, uint32_t version,
                     AssemblyDefinition& definition, MessageList& messages)
{
    if (entry.size < 4) {
        corrupt(messages, "definition truncated");
        return false;
    }
    const uint32_t outputCount = u16At(p);
    const uint32_t inputCount = u16At(p + 2);
    const uint32_t variantWords = (entry.info >> 8) & 0xFF;
    // A count of 0 still means one variant, stored without key and value in 16 bytes; otherwise
    // each variant takes 24.
    const uint64_t variantCount = variantWords ? variantWords : 1;
    const uint64_t variantSize = (variantWords ? 8 : 0) + 16;
    // Checking the full length once lets the cursor below run without further tests. One output,
    // two inputs and no variant count need 4 + 4 + 16 + 16 = 40 bytes. The counts are widened to
    // 64 bits.
    const uint64_t needed = 4 + 4 * uint64_t(outputCount) + 8 * uint64_t(inputCount) + variantCount * variantSize;
    if (needed > entry.size) {
        corrupt(messages, "definition truncated");
        return false;
    }
    const uint8_t* cursor = p + 4;
    definition.outputs.resize(outputCount);
    for (uint32_t& uid : definition.outputs) {
        uid = u32At(cursor);
        cursor += 4;
    }
    definition.inputs.resize(inputCount);
    for (InputDesc& input : definition.inputs) {
        const uint32_t type = u32At(cursor) & 0xF;
        // Types above 10 are replaced by one marker, which inputValueWords() skips.
        input.type = type > 10 ? 0xFFFF : type;
        input.uid = u32At(cursor + 4);
        cursor += 8;
    }
    const uint64_t valueBytes = 4 * inputValueWords(definition.inputs, version);
    definition.variants.resize(variantCount);
    for (DefinitionVariant& variant : definition.variants) {
        if (variantWords) {
            variant.key = u32At(cursor);
            variant.value = int32_t(u32At(cursor + 4));
            cursor += 8;
        }
        const uint32_t nodeCount = u32At(cursor);
        const uint32_t nodeTable = u32At(cursor + 4);
        const uint32_t outputTable = u32At(cursor + 8);
        const uint32_t inputValues = u32At(cursor + 12);
        cursor += 16;
        // Tables must lie in stored bytes: a count that only the zeros between chunks could
        // hold would have the graph rebuilt from millions of empty nodes.
        if (!unpacked.holds(nodeTable, 4 * uint64_t(nodeCount)) ||
            !unpacked.holds(outputTable, 8 * uint64_t(outputCount)) || !unpacked.holds(inputValues, valueBytes)) {
            corrupt(messages, "definition table outside the stored data");
            return false;
        }
        // Follows the table check on purpose: nodeCount comes from the file, and by now that many
        // offsets are known to be present.
        variant.nodes.resize(nodeCount);
        for (uint32_t i = 0; i < nodeCount; ++i) {
            const uint32_t node = u32At(unpacked.pointerAt(nodeTable) + 4 * uint64_t(i));
            // Covers the first word of the node only; how far a node reaches beyond it is not
            // checked here.
            if (!unpacked.holds(node, 4)) {
                corrupt(messages, "node outside the stored data");
                return false;
            }
            variant.nodes[i] = unpacked.pointerAt(node);
        }
        variant.outputs.resize(outputCount);
        for (uint32_t i = 0; i < outputCount; ++i) {
            const uint8_t* pair = unpacked.pointerAt(outputTable) + 8 * uint64_t(i);
            variant.outputs[i] = decodeOutput(u32At(pair), u32At(pair + 4));
        }
        variant.inputValues = unpacked.pointerAt(inputValues);
    }
    return true;
}

} // namespace

Header::Header(MessageList& messageList, const uint8_t* bytes, uint64_t byteCount)
    : messages(&messageList)
    , size(byteCount)
    , data(bytes)
{
    checkHeader(*this);
}

// Fills in the header fields and sets valid only at the very end, so each early return leaves the
// header invalid with a message explaining why. The size check comes first because the later reads
// rely on it.
void checkHeader(Header& header)
{
    MessageList& messages = *header.messages;
    header.valid = false;
    if (header.size != 0 && (header.size < Header::Size || header.size < u32At(header.data + 16))) {
        messages.add(Severity, TruncatedAssembly, "Truncated assembly file");
        return;
    }
    if (std::memcmp(header.data, "QLAM", 4) != 0) {
        messages.add(Severity, NotAnAssembly, "Not an assembly file");
        return;
    }
    header.version = u16At(header.data + 6);
    if (header.version > NewestAssemblyVersion) {
        messages.add(Severity, UnsupportedAssemblyVersion, "Assembly file format version not supported");
        return;
    }
    if (header.version == 1) {
        messages.add(Severity, UnsupportedAssemblyVersion, "Assembly file format version no longer supported");
        return;
    }
    // A size of 0 means the caller gives no length. The file's own size at offset 16 then becomes
    // the bound for later checks, so the caller must guarantee that many readable bytes.
    header.bound = header.size ? header.size : u32At(header.data + 16);
    header.headerSize = u32At(header.data + 20);
    if (header.headerSize < Header::Size || header.headerSize > header.bound) {
        corrupt(messages, "header size outside the buffer");
        return;
    }
    const uint32_t flags = u32At(header.data + 24);
    uint64_t at = Header::Size;
    // Reads the next optional word and moves on only when it was there. Absent words take no
    // space, so the order of the calls below is the file layout: with flags 0x03 the two words lie
    // at Header::Size and Header::Size + 4. After one failure ok stays false and the remaining
    // reads are skipped.
    auto readWord = [&](uint32_t& word) {
        if (!fits(at, 4, header.bound))
            return false;
        word = u32At(header.data + at);
        at += 4;
        return true;
    };
    bool ok = true;
    if (flags & 0x01)
        ok = ok && readWord(header.optionalWord0);
    if (flags & 0x02)
        ok = ok && readWord(header.optionalWord1);
    header.optionalWords.resize(ok ? (flags >> 3) & 15 : 0);
    for (uint32_t& word : header.optionalWords)
        ok = ok && readWord(word);
    if (ok && (flags & 0x40)) {
        ok = readWord(header.blockLength);
        if (ok && header.blockLength) {
            ok = fits(at, header.blockLength, header.bound);
            header.block = header.data + at;
        }
    }
    if (!ok) {
        corrupt(messages, "header words beyond the buffer");
        return;
    }
    header.valid = true;
}

// True when a single stored range covers the whole span, so zero-filled gaps do not count. With
// (0,20) and (30,40) stored, 5 bytes at 15 are held but 20 bytes at 15 are not. An empty span only
// needs an offset that contains() accepts.
bool UnpackedData::holds(uint64_t offset, uint64_t length) const
{
    if (length == 0)
        return contains(offset, 0);
    for (const auto& [begin, end] : stored)
        if (offset >= begin && offset <= end && length <= end - offset)
            return true;
    return false;
}

void AssemblyDefinition::renameOutput(uint64_t index, uint32_t uid)
{
    outputs.at(index) = uid;
}

void AssemblyDefinition::renameInput(InputDesc& input, uint32_t uid)
{
    // The old uid is the key, so it must be recorded before it is overwritten. Renaming 7 to 9 and
    // then 9 to 12 records 7 with 9 and 9 with 12, a chain rather than one step.
    inputRenames.emplace(input.uid, uid);
    input.uid = uid;
}

// Number of 32-bit words in a value of this type; 0 for types past the table, including the 0xFFFF
// marker.
uint32_t inputComponentCount(uint32_t type)
{
    static constexpr uint32_t Counts[] = {1, 2, 3, 4, 1, 2, 2, 2, 2, 3, 4};
    return type <= 10 ? Counts[type] : 0;
}

// Also answers true for the 0xFFFF marker, since that is above 7, so callers have to sort unknown
// types out first, as inputValueWords() does.
bool inputTypeHasValue(uint32_t type)
{
    return type < 5 || type > 7;
}

// Adds the definitions of one file to the list, or none of them on failure. The list's
// formatVersion is set in either case, even when the header turns out invalid.
bool readAssembly(DefinitionList& list, MessageList& messages, const uint8_t* data, uint64_t size, uint32_t tag)
{
    Header header(messages, data, size);
    list.formatVersion = header.version;
    if (!header.valid)
        return false;
    std::vector<Section> sections;
    if (!parseSections(header, sections))
        return false;
    bool hasDefinition = false;
    for (const Section& section : sections)
        for (const SectionEntry& entry : section.entries)
            hasDefinition = hasDefinition || entry.kind == 2;
    if (!hasDefinition) {
        messages.add(Severity, NoDefinition, "Assembly file does not contain textures/filters definition");
        return false;
    }
    // All chunks are laid out before the first definition is parsed, because a definition may
    // refer to chunks from a later section. The block is shared: each loaded definition keeps a
    // reference, so its node pointers stay valid when the others are destroyed.
    auto unpacked = std::allocate_shared<UnpackedData>(Zelk::UserAllocator<UnpackedData>());
    if (!assembleUnpacked(sections, *unpacked, messages))
        return false;
    const uint32_t contentId = u32At(data + 12);
    // Collected apart from the caller's list, so a bad definition halfway through leaves that
    // list's definitions untouched.
    std::list<std::unique_ptr<LoadedDefinition>> read;
    for (const Section& section : sections) {
        if (!section.stored)
            continue;
        for (const SectionEntry& entry : section.entries) {
            if (entry.kind != 2)
                continue;
            auto loaded = std::make_unique<LoadedDefinition>();
            if (!parseDefinition(entry, section.payload + entry.offset, *unpacked, header.version, loaded->definition,
                                 messages))
                return false;
            loaded->unpacked = unpacked;
            loaded->contentId = contentId;
            // Counts within this file from 0, whatever the caller's list already holds.
            loaded->index = read.size();
            loaded->tag = tag;
            loaded->formatVersion = header.version;
            read.push_back(std::move(loaded));
        }
    }
    // Moves the finished nodes behind the existing ones in file order, without copying a
    // definition.
    list.definitions.splice(list.definitions.end(), read);
    return true;
}

} // namespace Dyx::Vuv
