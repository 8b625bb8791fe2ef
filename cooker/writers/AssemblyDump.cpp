/*
 * Writes the contents of an assembly file as lines of text: header, outputs, inputs, node records,
 * then the FX-map trees and vector command lists the records refer to. The data does not state
 * where a record ends, so dumpAssembly first gathers the offsets of all places it can find in one
 * ordered set, and each record or program is taken to reach at most to the next of them. The
 * passes that fill the set must therefore come before the printing. Offsets count from the start
 * of the unpacked data, not of the file.
 */
#include "cooker/writers/AssemblyDump.h"

#include "cooker/svg/SvgCommandDump.h"

#include "package/io/assembly/AssemblyReader.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace Zelk::Cooker::Detail {

namespace {

// The smallest file size accepted. The header words that dumpAssembly reads straight from the
// file, the last at offset 24, all lie below it.
constexpr uint32_t DataStart = 52;

uint32_t u32At(const uint8_t* p)
{
    // Put together byte by byte as little-endian, so neither the alignment of the data nor the
    // byte order of the machine matters.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string hex(uint32_t value)
{
    // Room for "0x", eight digits and the closing NUL.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string hexWords(const uint8_t* p, uint64_t byteCount)
{
    std::string text;
    char word[9];
    // Up to three bytes left over at the end are not printed.
    for (uint64_t at = 0; at + 4 <= byteCount; at += 4) {
        std::snprintf(word, sizeof word, "%08X", u32At(p + at));
        if (!text.empty())
            text += ' ';
        text += word;
    }
    return text;
}

std::string hexWords(const std::vector<uint32_t>& words)
{
    std::string text;
    char word[9];
    for (uint32_t value : words) {
        std::snprintf(word, sizeof word, "%08X", value);
        if (!text.empty())
            text += ' ';
        text += word;
    }
    return text;
}

// Colour variants are one above an even base code; 7, 29 and 37 have none.
bool isColourCode(uint32_t code)
{
    return (code & 1) && code != 7 && code != 29 && code != 37;
}

uint32_t inputValueWordCount(uint32_t type, uint32_t version)
{
    if (Dyx::Vuv::inputTypeHasValue(type))
        return Dyx::Vuv::inputComponentCount(type);
    // Type 5 is the one type without a value of its own that still takes room among the defaults,
    // four words from version 8 on.
    return type == 5 && version > 7 ? 4 : 0;
}

// One block of an FX-map tree, decoded from its header word.
struct FxTreeBlock
{
    explicit FxTreeBlock(uint64_t at)
        : offset(at)
    {
    }

    uint64_t offset = 0;
    uint32_t header = 0;
    // Must be checked before `programs` is used: when a read fails, that list may hold indices of
    // values that were never read.
    bool readable = false;
    std::vector<uint32_t> image;  // the image word, when the header announces one
    std::vector<uint32_t> values; // the node's values, in the order written
    std::vector<size_t> programs; // the values that refer to programs
    // While the tree is read these are offsets; readFxTree turns them into block numbers plus one
    // before it returns.
    std::vector<uint64_t> children; // child references (offsets; 0 for none)
};

const char* fxKindName(uint32_t header)
{
    static const char* const names[] = {"quadrant", "switch", "multiswitch", "iterate"};
    return names[header & 3];
}

// Words a value of code `code` takes: a constant its components, a program its reference.
uint32_t fxValueWords(uint32_t code, uint32_t components)
{
    // Codes 0 and 3 take no words. With four components, code 1 takes four words and code 2 one.
    return code == 1 ? components : (code == 2 ? 1 : 0);
}

// The blocks of the FX-map tree rooted at `root`, numbered in the order they are first
// referenced (breadth first); every block is decoded once, every read is bounds-checked.
std::vector<FxTreeBlock> readFxTree(const Dyx::Vuv::UnpackedData& unpacked, uint64_t root, bool colour,
                                    std::set<uint64_t>& starts)
{
    std::vector<FxTreeBlock> blocks;
    // Maps an offset to its block number. A child seen before is not queued again, so shared
    // blocks appear once and a loop of references comes to an end.
    std::map<uint64_t, size_t> numbers{{root, 0}};
    blocks.emplace_back(root);
    const auto take = [&](uint64_t& at, std::vector<uint32_t>& into, uint32_t count) {
        // The whole run is checked before the first word is read, so a failed call leaves both the
        // position and the target as they were.
        if (!unpacked.contains(at, 4 * uint64_t(count)))
            return false;
        for (uint32_t i = 0; i < count; ++i, at += 4)
            into.push_back(u32At(unpacked.data + at));
        return true;
    };
    for (size_t next = 0; next < blocks.size(); ++next) {
        // A copy, because queueing children below can reallocate `blocks` and would leave a
        // reference dangling.
        FxTreeBlock block = blocks[next];
        starts.insert(block.offset);
        uint64_t at = block.offset;
        std::vector<uint32_t> header;
        if (!take(at, header, 1)) {
            blocks[next] = block;
            continue;
        }
        const uint32_t h = block.header = header[0];
        uint32_t childCount = 0;
        bool ok = true;
        if ((h & 3) == 0) {
            // Bit 16 announces four children and wins over bit 17, which announces one.
            childCount = (h & 0x10000) ? 4 : ((h & 0x20000) ? 1 : 0);
            if (h & 0x80000000u)
                ok = take(at, block.image, 1);
            const uint32_t imageCode = block.image.empty() ? 0 : block.image[0] & 3;
            std::vector<uint32_t> reference;
            // The mask covers exactly the two-bit codes listed in `fields`: bits 4-5 and 19-30. If
            // all of them and the image code are zero, the block has no reference word, and
            // reading one would take the first child for it.
            if (ok && ((h & 0x7FF80030u) != 0 || imageCode != 0)) {
                ok = take(at, reference, 1);
                uint64_t values = ok ? reference[0] : 0;
                uint32_t count = 0;
                // Each pair is the lowest bit of a code and the components of its constant, in the
                // order the values are stored. In a colour map, code 1 at bit 19 and code 2 at bit
                // 21 give four constant words and then a program reference at index 4, five words
                // in all.
                const std::pair<int, uint32_t> fields[] = {{4, 1}, {19, colour ? 4u : 1u}, {21, 2}, {23, 2},
                                                           {25, 2}, {27, 1}, {29, 1}};
                for (const auto& [bit, components] : fields) {
                    if (((h >> bit) & 3) == 2)
                        block.programs.push_back(count);
                    count += fxValueWords((h >> bit) & 3, components);
                }
                // The image's value comes after all the fields.
                if (imageCode == 2)
                    block.programs.push_back(count);
                count += imageCode != 0 ? 1 : 0;
                if (ok) {
                    // Inserted before the read, since take() moves `values` past the run. The
                    // start of the run also ends any program that lies before it.
                    starts.insert(values);
                    ok = take(values, block.values, count);
                }
            }
        } else {
            // The other three kinds keep their values in the block itself, between the header and
            // the child references: first the seed, if any, then one more value.
            const uint32_t seed = (h >> 4) & 3;
            if (seed == 2)
                block.programs.push_back(0);
            uint32_t count = seed != 0 ? 1 : 0;
            bool secondIsProgram = false;
            if ((h & 3) == 1) {
                childCount = 2;
                secondIsProgram = ((h >> 6) & 3) == 2;
                // A switch stores its second value only for code 2, while a multiswitch stores one
                // for any code but 0.
                count += secondIsProgram ? 1 : 0;
            } else if ((h & 3) == 2) {
                // The count is a whole byte, so a multiswitch can have up to 255 children.
                childCount = (h >> 8) & 0xFF;
                secondIsProgram = ((h >> 6) & 3) == 2;
                count += ((h >> 6) & 3) != 0 ? 1 : 0;
            } else {
                childCount = (h & 0x40) ? 2 : 1;
                secondIsProgram = (h & 0x80) != 0;
                count += secondIsProgram ? 1 : 0;
            }
            // The second value is the last one: index 1 after a seed, index 0 without one.
            if (secondIsProgram)
                block.programs.push_back(count - 1);
            ok = take(at, block.values, count);
        }
        std::vector<uint32_t> children;
        // `at` now stands behind the values, or behind the reference word of a quadrant, where the
        // child references begin.
        ok = ok && take(at, children, childCount);
        block.readable = ok;
        for (uint32_t child : children) {
            block.children.push_back(child);
            // The number given is the index the new block gets on the next line, so the map and
            // the vector stay in step.
            if (child != 0 && numbers.emplace(child, blocks.size()).second)
                blocks.emplace_back(child);
        }
        blocks[next] = block;
    }
    // Children are printed by number.
    for (FxTreeBlock& block : blocks)
        for (uint64_t& child : block.children)
            child = child == 0 ? 0 : numbers.at(child) + 1;
    // Each child is now a block number plus one, which lets 0 go on meaning "none" although the
    // root is block 0.
    return blocks;
}

// Declared ahead because printFxTree calls it, while its body needs programLength from further
// down.
void printFxPrograms(std::ostream& text, const Dyx::Vuv::UnpackedData& unpacked, const std::set<uint64_t>& starts,
                     size_t blockNumber, const FxTreeBlock& block);

void printFxTree(std::ostream& text, size_t nodeIndex, const std::vector<FxTreeBlock>& blocks,
                 const Dyx::Vuv::UnpackedData& unpacked, const std::set<uint64_t>& starts)
{
    text << "fxmap node " << nodeIndex << " blocks " << blocks.size() << '\n';
    for (size_t i = 0; i < blocks.size(); ++i) {
        const FxTreeBlock& block = blocks[i];
        text << "fxblock " << i;
        if (!block.readable) {
            // The block keeps its line and its number, so the child numbers in other blocks still
            // fit.
            text << " unreadable\n";
            continue;
        }
        text << ' ' << fxKindName(block.header) << " header " << hex(block.header);
        if (!block.image.empty())
            text << " image " << hex(block.image[0]);
        if (!block.values.empty())
            text << " values " << hexWords(block.values);
        if (!block.children.empty()) {
            text << " children";
            for (uint64_t child : block.children) {
                if (child == 0)
                    text << " -";
                else
                    text << ' ' << (child - 1);
            }
        }
        text << '\n';
        printFxPrograms(text, unpacked, starts, i, block);
    }
}

uint16_t u16At(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// The byte length of the dynamic-value program at `at` when one lies wholly in [at, end):
// an instruction count, then that many instructions of one header word and the number of
// words its bits 10-15 give. 0 when none does.
uint64_t programLength(const Dyx::Vuv::UnpackedData& unpacked, uint64_t at, uint64_t end)
{
    // The test at + 2 > end comes before end - at is formed, so the subtraction cannot wrap
    // around.
    if (at % 2 != 0 || at + 2 > end || !unpacked.contains(at, end - at))
        return 0;
    const uint32_t count = u16At(unpacked.data + at);
    uint64_t next = at + 2;
    for (uint32_t i = 0; i < count; ++i) {
        if (next + 2 > end)
            return 0;
        // Lengths count 16-bit words. One instruction with 2 in its upper bits takes 2 * (1 + 2) =
        // 6 bytes, and with the count word the program is 8 bytes long.
        next += 2 * (1 + uint64_t(u16At(unpacked.data + next) >> 10));
    }
    // The last instruction may reach past the end, which only shows after the loop. A count of 0
    // is not taken for a program.
    return count != 0 && next <= end ? next - at : 0;
}

// " instructions N bytes XXXX ..." and the end of the line, for the program of `length` bytes at `at`.
void printProgramBytes(std::ostream& text, const Dyx::Vuv::UnpackedData& unpacked, uint64_t at, uint64_t length)
{
    text << " instructions " << u16At(unpacked.data + at) << " bytes";
    // Steps by 16-bit words; programLength only returns even lengths.
    for (uint64_t i = 0; i < length; i += 2) {
        char hexWord[6];
        std::snprintf(hexWord, sizeof hexWord, " %04X", u16At(unpacked.data + at + i));
        text << hexWord;
    }
    text << '\n';
}

// The programs of the FX-map values that the codes mark as programs.
void printFxPrograms(std::ostream& text, const Dyx::Vuv::UnpackedData& unpacked, const std::set<uint64_t>& starts,
                     size_t blockNumber, const FxTreeBlock& block)
{
    for (size_t index : block.programs) {
        const uint64_t at = block.values[index];
        // The next known place after the program bounds it, so `starts` must be complete, with the
        // end of the data in it, before this runs. An offset at or beyond that end finds no place
        // and is skipped.
        const auto end = starts.upper_bound(at);
        const uint64_t length = end == starts.end() ? 0 : programLength(unpacked, at, *end);
        if (length == 0)
            continue;
        text << "fxprogram " << blockNumber << " value " << index;
        printProgramBytes(text, unpacked, at, length);
    }
}

// The programs a record's words refer to: those that lie behind the record, up to its end.
void printPrograms(std::ostream& text, const Dyx::Vuv::UnpackedData& unpacked, uint64_t start, uint64_t end)
{
    for (uint64_t word = start + 4; word + 4 <= end; word += 4) {
        const uint64_t at = u32At(unpacked.data + word);
        // Nothing in the record marks a word as a reference, so each is tested by its value: it
        // must point behind itself and inside the record's span, and a program must fit there.
        if (at <= word || at >= end)
            continue;
        const uint64_t length = programLength(unpacked, at, end);
        if (length == 0)
            continue;
        // Counted from the word after the header, so the number is the position in the "words"
        // list of the node line: the word at start + 4 is 0.
        text << "program word " << (word - start) / 4 - 1;
        printProgramBytes(text, unpacked, at, length);
    }
}

} // namespace

// Returns false with `error` set and nothing written to `out`. Only the first definition and its
// first variant are printed, though the number of definitions is given.
bool dumpAssembly(const std::string& bytes, std::ostream& out, std::string& error)
{
    // The reader takes size 0 for "unstated": a short file must be refused here.
    if (bytes.size() < DataStart) {
        error = "Truncated assembly file";
        return false;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    Dyx::Vuv::DefinitionList list;
    Dyx::Vuv::MessageList messages;
    if (!Dyx::Vuv::readAssembly(list, messages, data, bytes.size(), 0) || list.definitions.empty()) {
        // The reader's first message is used if there is one; the fixed text covers a failure
        // without messages and a file without definitions.
        error = messages.empty() ? std::string("Assembly file does not contain textures/filters definition")
                                 : messages.entries().front().text;
        return false;
    }
    const Dyx::Vuv::LoadedDefinition& loaded = *list.definitions.front();
    const Dyx::Vuv::AssemblyDefinition& definition = loaded.definition;
    const Dyx::Vuv::DefinitionVariant& variant = definition.variants.front();
    const Dyx::Vuv::UnpackedData& unpacked = *loaded.unpacked;

    // The text is collected here and passed to `out` in one piece at the end.
    std::ostringstream text;
    text << "header magic QLAM version " << loaded.formatVersion << " build " << u32At(data + 8) << " contentid "
         << hex(loaded.contentId) << " size " << u32At(data + 16) << " headersize " << u32At(data + 20) << " flags "
         << hex(u32At(data + 24)) << '\n';
    text << "definitions " << list.definitions.size() << '\n';

    text << "outputs " << definition.outputs.size() << '\n';
    for (size_t i = 0; i < definition.outputs.size(); ++i) {
        // The variant's outputs run parallel to the definition's list of uids, so one index serves
        // both.
        const Dyx::Vuv::OutputDesc& output = variant.outputs[i];
        text << "output " << i << " uid " << hex(definition.outputs[i]) << " node " << output.node;
        // Kind 5 is an image, whose format word packs two fields: 0x25 prints as format 2 with 5
        // mipmaps.
        if (output.kind == 5)
            text << " image format " << ((output.format >> 4) & 0xFF) << " mipmaps " << (output.format & 0xF)
                 << " dynamicsize " << (output.flag ? 1 : 0);
        else
            text << " value kind " << output.kind;
        text << '\n';
    }

    text << "inputs " << definition.inputs.size() << '\n';
    const uint8_t* values = variant.inputValues;
    for (size_t i = 0; i < definition.inputs.size(); ++i) {
        const Dyx::Vuv::InputDesc& input = definition.inputs[i];
        const uint32_t words = input.type == 0xFFFF ? 0 : inputValueWordCount(input.type, loaded.formatVersion);
        text << "input " << i << " uid " << hex(input.uid) << " type " << input.type << " default";
        if (words)
            text << ' ' << hexWords(values, 4 * uint64_t(words));
        text << '\n';
        // The defaults lie back to back, so the pointer moves by each input's own size. A wrong
        // word count for one type would shift all the inputs after it.
        values += 4 * uint64_t(words);
    }

    // A record ends where the next known place of the data area begins: another record, the
    // input defaults or the end of the data.
    std::set<uint64_t> starts;
    for (const uint8_t* node : variant.nodes)
        starts.insert(uint64_t(node - unpacked.data));
    starts.insert(uint64_t(variant.inputValues - unpacked.data));
    // FX-map records (codes 8 and 9) refer to a tree of blocks; a record ends where it begins.
    std::vector<std::pair<size_t, std::vector<FxTreeBlock>>> fxTrees;
    for (size_t i = 0; i < variant.nodes.size(); ++i) {
        const uint64_t start = uint64_t(variant.nodes[i] - unpacked.data);
        // The | 1 joins each code with its colour variant, so 8 and 9 both pass. Twelve bytes are
        // needed because the third word is read next.
        if (start == 0 || !unpacked.contains(start, 12) || ((u32At(variant.nodes[i]) & 0xFF) | 1) != 9)
            continue;
        // The third word refers to the root block; with 0 the record still gets a tree line, with
        // no blocks.
        const uint32_t program = u32At(variant.nodes[i] + 8);
        // The lowest bit of the code tells the colour variant, which decides whether a constant
        // colour takes four words or one.
        fxTrees.emplace_back(i, program ? readFxTree(unpacked, program, u32At(variant.nodes[i]) & 1, starts)
                                        : std::vector<FxTreeBlock>{});
    }
    // SVG records (codes 10 and 11) refer first to their command list, unless they read a
    // graph input (header bit 24).
    std::vector<std::pair<size_t, uint64_t>> svgLists;
    for (size_t i = 0; i < variant.nodes.size(); ++i) {
        const uint64_t start = uint64_t(variant.nodes[i] - unpacked.data);
        if (start == 0 || !unpacked.contains(start, 8))
            continue;
        const uint32_t word = u32At(variant.nodes[i]);
        const uint32_t list = u32At(variant.nodes[i] + 4);
        if (((word & 0xFF) | 1) != 11 || (word >> 24) & 1 || list == 0 || !unpacked.contains(list, 4))
            continue;
        svgLists.emplace_back(i, list);
        // Ends the record before its command list, so the commands are not printed among its
        // words.
        starts.insert(list);
    }
    // Blend records (codes 2 and 3) of mask kind 2 (blend word bits 6-7) carry a vector mask:
    // its list is the last block the record creates, so the largest reference into the span
    // that follows the record before any other known place.
    std::vector<std::pair<size_t, uint64_t>> maskLists;
    for (size_t i = 0; i < variant.nodes.size(); ++i) {
        const uint64_t start = uint64_t(variant.nodes[i] - unpacked.data);
        if (start == 0 || !unpacked.contains(start, 8) || ((u32At(variant.nodes[i]) & 0xFF) | 1) != 3 ||
            ((u32At(variant.nodes[i] + 4) >> 6) & 3) != 2)
            continue;
        // Runs after the FX-map and SVG passes, because their trees and lists narrow the span that
        // is searched here.
        const auto next = starts.upper_bound(start);
        const uint64_t limit = next == starts.end() ? unpacked.size : *next;
        uint64_t list = 0;
        // Starts behind the header and the blend word.
        for (uint64_t at = start + 8; at + 4 <= limit && at + 4 <= unpacked.size; at += 4) {
            const uint32_t value = u32At(unpacked.data + at);
            // A candidate must point forward, stay inside the span and be a multiple of four. In a
            // record at 200 with the limit at 300, the words 240, 260 and 400 give 260.
            if (value > at && value < limit && value % 4 == 0)
                list = std::max<uint64_t>(list, value);
        }
        if (list == 0)
            continue;
        maskLists.emplace_back(i, list);
        starts.insert(list);
    }
    // With the end of the data in the set, a record that starts inside the data always has a place
    // after it, and the dereference of upper_bound below relies on that.
    starts.insert(unpacked.size);
    text << "nodes " << variant.nodes.size() << '\n';
    for (size_t i = 0; i < variant.nodes.size(); ++i) {
        const uint64_t start = uint64_t(variant.nodes[i] - unpacked.data);
        const uint64_t end = *starts.upper_bound(start);
        text << "node " << i;
        // Offset 0 stands for a node without a record. Such nodes keep their line, so the node
        // numbers match the indices used elsewhere in the dump.
        if (start == 0 || end - start < 4) {
            text << " empty\n";
            continue;
        }
        const uint32_t word = u32At(variant.nodes[i]);
        const uint32_t code = word & 0xFF;
        // The same bit layout is printed for every code: 0x00109908 gives code 8, colour 0, size
        // 9x9 and format 1. The top byte also appears whole, as its bits differ by record: bit 24,
        // printed as part of tiling, marks a graph input in an SVG record.
        text << " code " << code << " colour " << (isColourCode(code) ? 1 : 0) << " size " << ((word >> 8) & 0xF) << 'x'
             << ((word >> 12) & 0xF) << " dynamicsize " << ((word >> 16) & 1) << " format " << ((word >> 20) & 3)
             << " seed " << ((word >> 22) & 3) << " tiling " << ((word >> 24) & 3) << " high " << hex(word >> 24)
             << " words";
        // The span may hold more than the record's own words, such as the programs it refers to;
        // these appear here as plain words and again as program lines.
        const std::string words = hexWords(variant.nodes[i] + 4, end - start - 4);
        if (!words.empty())
            text << ' ' << words;
        text << '\n';
        printPrograms(text, unpacked, start, end);
    }
    // Printed after all the nodes and tied to them by index.
    for (const auto& [index, blocks] : fxTrees)
        printFxTree(text, index, blocks, unpacked, starts);
    // The list's own length is not known here, so the dump function gets all bytes up to the end
    // of the data as its bound.
    for (const auto& [index, list] : svgLists)
        text << "svg node " << index << " commands\n" << Svg::dumpSvgCommandList(unpacked.data + list, unpacked.size - list);
    for (const auto& [index, list] : maskLists)
        text << "mask node " << index << " commands\n" << Svg::dumpSvgCommandList(unpacked.data + list, unpacked.size - list);
    out << text.str();
    return true;
}

} // namespace Zelk::Cooker::Detail
