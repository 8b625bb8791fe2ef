#pragma once
// The output map of a link: where each listed graph's nodes and inputs ended up.

#include <cstdint>
#include <string>
#include <vector>

namespace Dyx::Linker::Detail {

// One graph listed in the output map (24 bytes in the map).
struct OutputMapKey
{
    uint32_t contentId = 0;
    uint32_t graphOrdinal = 0;
    uint32_t setIndex = 0;
    uint32_t tag = 0;
    uint32_t nodeCount = 0;
    uint32_t inputCount = 0;
};

// Collects, per listed graph, where its nodes and inputs ended up in the linked buffer,
// and writes the map body.
class OutputMapBuilder
{
public:
    static constexpr uint32_t Unset = 0xFFFFFFFF;
    static constexpr uint64_t SaturatedUses = 4095;

    explicit OutputMapBuilder(const std::vector<OutputMapKey>& keys);

    void setNodeSlot(uint32_t row, uint32_t col, uint32_t value);
    void setInputIndex(uint32_t row, uint32_t col, uint32_t value);
    void setInputValue(uint32_t row, uint32_t col, const uint32_t* words, uint32_t componentCount,
                       const std::vector<uint32_t>& uses);
    // Appends the body to out (little-endian words).
    void write(std::string& out) const;

private:
    struct InputSlot
    {
        uint32_t index = Unset;
        std::vector<uint32_t> words;
        uint64_t componentCount = 0;
        uint64_t useCount = 0;
    };
    struct Row
    {
        std::vector<uint32_t> nodes;
        std::vector<InputSlot> inputs;
    };
    const std::vector<OutputMapKey>* m_keys;
    std::vector<Row> m_rows;
};

// Writes a whole output map from the body of a link and, optionally, an earlier map.
class OutputMapWriter
{
public:
    static constexpr uint32_t Tag = 0x434D4150; // "PAMC"
    static constexpr uint32_t Version = 0x10000;

    explicit OutputMapWriter(const std::string& body);

    // Accepts an earlier map whose header is sound, whose update section and body lie
    // inside previousSize bytes (0: size unknown, the header is taken at its word) and
    // whose graph records stay inside its body.
    [[nodiscard]] bool usePreviousMap(const void* previous, uint64_t previousSize = 0);
    void writeMap(std::string& out) const;

private:
    const std::string* m_body;
    const uint8_t* m_previousBody = nullptr;
    uint64_t m_previousLength = 0;
};

} // namespace Dyx::Linker::Detail
