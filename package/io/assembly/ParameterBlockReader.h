#pragma once
// Decodes the packed function graphs of compiled assemblies within the bytes behind them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Dyx::Vuv {

// One operation of a parameter block.
struct ParameterEntry
{
    // Bit 0: first entry of a sub-graph opened by a kind-11 entry; bit 1: the entry a
    // kind-11 entry names as its second reference.
    enum Flag : uint32_t { SubGraphStart = 1, SubGraphCondition = 2 };

    uint32_t kind = 0;
    uint32_t flags = 0;
    uint32_t valueType = 0;
    std::array<uint32_t, 4> value{};
    std::vector<int32_t> references;
};

// Decodes the packed function graphs of compiled assemblies. The block is bounded by the
// bytes available behind it: an entry running past them, or a reference naming no entry,
// makes read fail.
class ParameterBlockReader
{
public:
    explicit ParameterBlockReader(const void* context = nullptr);

    // The block starts at a multiple of 4 from the start of its unpacked data, which is
    // itself 4-aligned in memory, so padding follows memory addresses.
    bool read(const uint8_t* block, std::size_t available);
    // Smallest index reachable from start through references (start included), or
    // 0xFFFFFFFF for -1.
    uint32_t lowestReachable(int32_t start) const;
    void appendConstant(float x);

    const void* context() const { return m_context; }
    const std::vector<ParameterEntry>& entries() const { return m_entries; }
    int64_t referenceTotal() const { return m_referenceTotal; }
    bool hasKind51Or52() const { return m_kind51Or52; }
    // (first entry of the sub-graph, index of the kind-11 entry), by entry index.
    const std::vector<std::pair<uint32_t, uint32_t>>& subGraphs() const { return m_subGraphs; }

private:
    const void* m_context;
    std::vector<ParameterEntry> m_entries;
    int64_t m_referenceTotal = 0;
    bool m_kind51Or52 = false;
    std::vector<std::pair<uint32_t, uint32_t>> m_subGraphs;
};

uint32_t componentCount(uint32_t valueType);
bool isFloatingType(const ParameterEntry& entry);

} // namespace Dyx::Vuv
