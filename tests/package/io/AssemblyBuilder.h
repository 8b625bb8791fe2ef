#pragma once
// Compiled assemblies built word by word for the package reader's tests (the product only reads
// them).

#include <cstdint>
#include <cstring>
#include <vector>

namespace VornikTest {

// Compiled-assembly bytes for the tests, built word by word (the product never writes them).
struct AssemblyEntry
{
    uint32_t kindWord = 0;
    std::vector<uint32_t> words;
};

struct AssemblySection
{
    std::vector<AssemblyEntry> entries;
    // Bits added to the section word (compression code at bits 17-24).
    uint32_t extraBits = 0;
};

// Header (28 bytes, no optional words), then the sections in order, the last one marked.
inline std::vector<uint32_t> buildAssembly(const std::vector<AssemblySection>& sections, uint32_t version = 9,
                                           uint32_t contentId = 77)
{
    std::vector<uint32_t> out(7, 0);
    std::memcpy(out.data(), "QLAM", 4);
    out[1] = version << 16;
    out[2] = 1234;
    out[3] = contentId;
    out[5] = 28;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const AssemblySection& section = sections[s];
        const std::size_t start = out.size();
        out.push_back(0);
        out.push_back(uint32_t(section.entries.size()) | (s + 1 == sections.size() ? 0x10000u : 0u) | section.extraBits);
        uint32_t offset = 0;
        for (const AssemblyEntry& entry : section.entries) {
            out.push_back(offset);
            out.push_back(entry.kindWord);
            offset += uint32_t(entry.words.size() * 4);
        }
        for (const AssemblyEntry& entry : section.entries)
            out.insert(out.end(), entry.words.begin(), entry.words.end());
        out[start] = uint32_t((out.size() - start) * 4);
    }
    out[4] = uint32_t(out.size() * 4);
    return out;
}

struct VariantWords
{
    bool keyed = false;
    uint32_t key = 0;
    int32_t value = 0;
    uint32_t nodeCount = 0;
    uint32_t nodeTable = 0;
    uint32_t outputTable = 0;
    uint32_t inputValues = 0;
};

inline std::vector<uint32_t> definitionWords(const std::vector<uint32_t>& outputs,
                                             const std::vector<std::pair<uint32_t, uint32_t>>& inputs,
                                             const std::vector<VariantWords>& variants)
{
    std::vector<uint32_t> words{uint32_t(outputs.size()) | (uint32_t(inputs.size()) << 16)};
    words.insert(words.end(), outputs.begin(), outputs.end());
    for (const auto& [type, uid] : inputs) {
        words.push_back(type);
        words.push_back(uid);
    }
    for (const VariantWords& v : variants) {
        if (v.keyed) {
            words.push_back(v.key);
            words.push_back(uint32_t(v.value));
        }
        words.insert(words.end(), {v.nodeCount, v.nodeTable, v.outputTable, v.inputValues});
    }
    return words;
}

inline const uint8_t* bytesOf(const std::vector<uint32_t>& words)
{
    return reinterpret_cast<const uint8_t*>(words.data());
}

} // namespace VornikTest
