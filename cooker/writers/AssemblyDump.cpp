#include "cooker/writers/AssemblyDump.h"

#include "qlm/io/assembly/AssemblyReader.h"

#include <cstdio>
#include <set>
#include <sstream>

namespace Zelk::Cooker::Detail {

namespace {

constexpr uint32_t DataStart = 52;

uint32_t u32At(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string hex(uint32_t value)
{
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string hexWords(const uint8_t* p, uint64_t byteCount)
{
    std::string text;
    char word[9];
    for (uint64_t at = 0; at + 4 <= byteCount; at += 4) {
        std::snprintf(word, sizeof word, "%08X", u32At(p + at));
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
    return type == 5 && version > 7 ? 4 : 0;
}

} // namespace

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
        error = messages.empty() ? std::string("Assembly file does not contain textures/filters definition")
                                 : messages.entries().front().text;
        return false;
    }
    const Dyx::Vuv::LoadedDefinition& loaded = *list.definitions.front();
    const Dyx::Vuv::Definition& definition = loaded.definition;
    const Dyx::Vuv::DefinitionVariant& variant = definition.variants.front();
    const Dyx::Vuv::UnpackedData& unpacked = *loaded.unpacked;

    std::ostringstream text;
    text << "header magic QLAM version " << loaded.formatVersion << " build " << u32At(data + 8) << " contentid "
         << hex(loaded.contentId) << " size " << u32At(data + 16) << " headersize " << u32At(data + 20) << " flags "
         << hex(u32At(data + 24)) << '\n';
    text << "definitions " << list.definitions.size() << '\n';

    text << "outputs " << definition.outputs.size() << '\n';
    for (size_t i = 0; i < definition.outputs.size(); ++i) {
        const Dyx::Vuv::OutputDesc& output = variant.outputs[i];
        text << "output " << i << " uid " << hex(definition.outputs[i]) << " node " << output.node;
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
        values += 4 * uint64_t(words);
    }

    // A record ends where the next known place of the data area begins: another record, the
    // input defaults or the end of the data.
    std::set<uint64_t> starts;
    for (const uint8_t* node : variant.nodes)
        starts.insert(uint64_t(node - unpacked.data));
    starts.insert(uint64_t(variant.inputValues - unpacked.data));
    starts.insert(unpacked.size);
    text << "nodes " << variant.nodes.size() << '\n';
    for (size_t i = 0; i < variant.nodes.size(); ++i) {
        const uint64_t start = uint64_t(variant.nodes[i] - unpacked.data);
        const uint64_t end = *starts.upper_bound(start);
        text << "node " << i;
        if (start == 0 || end - start < 4) {
            text << " empty\n";
            continue;
        }
        const uint32_t word = u32At(variant.nodes[i]);
        const uint32_t code = word & 0xFF;
        text << " code " << code << " colour " << (isColourCode(code) ? 1 : 0) << " size " << ((word >> 8) & 0xF) << 'x'
             << ((word >> 12) & 0xF) << " dynamicsize " << ((word >> 16) & 1) << " format " << ((word >> 20) & 3)
             << " seed " << ((word >> 22) & 3) << " tiling " << ((word >> 24) & 3) << " high " << hex(word >> 24)
             << " words";
        const std::string words = hexWords(variant.nodes[i] + 4, end - start - 4);
        if (!words.empty())
            text << ' ' << words;
        text << '\n';
    }
    out << text.str();
    return true;
}

} // namespace Zelk::Cooker::Detail
