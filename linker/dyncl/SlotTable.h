#pragma once
// The slots a compiled shader function touches per class, for the shader blobs' slot maps.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace Dyx::Linker::Detail {
class PieceWriter;
}

namespace Dyx::Linker::Detail::DynCl {

// Packed slot of the memory kinds of function inputs and slot tables: index x 4 + lane.
constexpr uint32_t packSlot(uint32_t index, uint32_t lane) { return index * 4 + lane; }
constexpr std::pair<uint32_t, uint32_t> unpackSlot(uint32_t packed) { return {packed >> 2, packed & 3}; }

// One slot of a slot-table row.
struct SlotCell {
    uint16_t flags = 0;        // 1 read, 2 written; 0 unused
    uint8_t first = 0;
    uint8_t second = 0;
    int32_t sequence = -1;     // number among the row's used cells; -1 while unused
};

struct SlotRow {
    int32_t counter = 0;       // number of used cells
    std::vector<SlotCell> cells;
};

// A link parameter a shader function reads.
struct SlotParameter {
    uint32_t key = 0;          // translated input uid
    uint16_t componentCount = 0;
    uint16_t valueClass = 0;
};

// The slots a compiled shader function touches, per slot class (0 function inputs, 1 binding
// words, 2 class-2 words, 3 state variables), numbered in order of first use, and the link
// parameters it reads. The shader backends declare them to the engine through the slot map.
class SlotTable
{
public:
    static constexpr uint32_t rowCount = 4;
    static constexpr uint32_t notFound = 0xFFFFFFFF;

    // Marks (row, column) used; a new cell keeps first/second and takes the next sequence
    // number. flags are ORed in every time. Returns flags.
    uint32_t claim(uint32_t row, uint32_t column, uint8_t first, uint8_t second, uint16_t flags);
    void release(uint32_t row, uint32_t column);
    // Written cells (flag 2) take numbers from outside (which advances) and leave the row's
    // count; the other used cells are numbered from 0.
    void renumber(uint32_t row, uint32_t& outside);
    void clear();
    void clearRow(uint32_t row);
    void growRow(uint32_t row, uint32_t cellCount);

    // Before a shader backend lays out its registers: parameters sorted and unique, column 8
    // of row 0 given up, written cells of row 2 numbered from counter.
    void finish(uint32_t& counter);
    // (entry, position) of key in the finished parameter list, or (nullptr, notFound).
    std::pair<const SlotParameter*, uint32_t> findKey(uint32_t key) const;
    void addParameter(const SlotParameter& parameter) { m_parameters.push_back(parameter); }

    // The dense table of one row: per used cell, in sequence order, a 16-bit slot filled by a
    // reference (kind, column) and the cell's two values.
    void writeRowMap(PieceWriter& writer, uint32_t row, int32_t referenceKind) const;
    // Row 0 with the columns written directly, the parameters (reference kind 3), row 1
    // (kind 4) and row 2 (kind 5).
    void writeSlotMap(PieceWriter& writer) const;

    const SlotRow& row(uint32_t r) const { return m_rows[r]; }
    const std::vector<SlotParameter>& parameters() const { return m_parameters; }

private:
    void renumberUsed(SlotRow& row);
    void writeDenseRow(PieceWriter& writer, uint32_t row, int32_t referenceKind) const;

    std::array<SlotRow, rowCount> m_rows;
    std::vector<SlotParameter> m_parameters;
};

} // namespace Dyx::Linker::Detail::DynCl
