#include "linker/dyncl/SlotTable.h"

#include "linker/output/PieceWriter.h"

#include <algorithm>
#include <stdexcept>

namespace Dyx::Linker::Detail::DynCl {

namespace {

constexpr uint32_t slotMapPlaceholder = 0xBADF00D7;
constexpr int32_t parameterSlotReference = 3;
constexpr int32_t bindingSlotReference = 4;
constexpr int32_t class2SlotReference = 5;

uint16_t slotCellValues(const SlotCell& cell)
{
    return static_cast<uint16_t>(cell.first | (cell.second << 8));
}

// The used cells of a row by sequence number (n of them; a gap keeps null).
std::vector<std::pair<uint32_t, const SlotCell*>> slotCellsInSequence(const SlotRow& row)
{
    const uint32_t n = static_cast<uint32_t>(row.counter);
    std::vector<std::pair<uint32_t, const SlotCell*>> bySequence(n, {0, nullptr});
    uint32_t visited = 0;
    for (uint32_t column = 0; column < row.cells.size() && visited < n; ++column) {
        const SlotCell& cell = row.cells[column];
        if (cell.flags == 0)
            continue;
        ++visited;
        if (cell.sequence >= 0 && static_cast<uint32_t>(cell.sequence) < n)
            bySequence[cell.sequence] = {column, &cell};
    }
    return bySequence;
}

} // namespace

uint32_t SlotTable::claim(uint32_t row, uint32_t column, uint8_t first, uint8_t second, uint16_t flags)
{
    SlotRow& r = m_rows.at(row);
    if (column >= r.cells.size())
        growRow(row, column + 1);
    SlotCell& cell = r.cells[column];
    if (cell.flags == 0) {
        cell.first = first;
        cell.second = second;
        cell.sequence = r.counter++;
    }
    cell.flags |= flags;
    return flags;
}

void SlotTable::release(uint32_t row, uint32_t column)
{
    SlotRow& r = m_rows.at(row);
    if (r.counter == 0 || column >= r.cells.size() || r.cells[column].flags == 0)
        return;
    --r.counter;
    r.cells[column].flags = 0;
    if (r.counter > 0)
        renumberUsed(r);
}

void SlotTable::renumberUsed(SlotRow& row)
{
    int32_t next = 0;
    for (SlotCell& cell : row.cells)
        if (cell.flags != 0)
            cell.sequence = next++;
}

void SlotTable::renumber(uint32_t row, uint32_t& outside)
{
    SlotRow& r = m_rows.at(row);
    int32_t local = 0;
    for (SlotCell& cell : r.cells) {
        if (cell.flags & 2) {
            cell.sequence = static_cast<int32_t>(outside++);
            --r.counter;
        } else if (cell.flags != 0) {
            cell.sequence = local++;
        }
    }
}

void SlotTable::clear()
{
    for (uint32_t r = 0; r < rowCount; ++r)
        clearRow(r);
    m_parameters.clear();
}

void SlotTable::clearRow(uint32_t row)
{
    m_rows.at(row).counter = 0;
    m_rows.at(row).cells.clear();
}

void SlotTable::growRow(uint32_t row, uint32_t cellCount)
{
    m_rows.at(row).cells.resize(cellCount);
}

void SlotTable::finish(uint32_t& counter)
{
    std::sort(m_parameters.begin(), m_parameters.end(),
              [](const SlotParameter& a, const SlotParameter& b) { return a.key < b.key; });
    m_parameters.erase(std::unique(m_parameters.begin(), m_parameters.end(),
                                   [](const SlotParameter& a, const SlotParameter& b) { return a.key == b.key; }),
                       m_parameters.end());

    // Column 8 of the inputs is read from the input register by the shader itself.
    SlotRow& inputs = m_rows[0];
    if (inputs.counter != 0 && inputs.cells.size() > 8 && inputs.cells[8].flags != 0) {
        --inputs.counter;
        inputs.cells[8].flags = 0;
        if (inputs.counter > 0)
            renumberUsed(inputs);
    }
    renumber(2, counter);
}

std::pair<const SlotParameter*, uint32_t> SlotTable::findKey(uint32_t key) const
{
    const auto it = std::lower_bound(m_parameters.begin(), m_parameters.end(), key,
                                     [](const SlotParameter& p, uint32_t k) { return p.key < k; });
    if (it == m_parameters.end() || it->key != key)
        return {nullptr, notFound};
    return {&*it, static_cast<uint32_t>(it - m_parameters.begin())};
}

void SlotTable::writeDenseRow(PieceWriter& writer, uint32_t row, int32_t referenceKind) const
{
    // Written in sequence order; the same bytes as filling n placeholder words by sequence.
    for (const auto& [column, cell] : slotCellsInSequence(m_rows.at(row))) {
        if (!cell) {
            writer.put32(slotMapPlaceholder);
            continue;
        }
        if (referenceKind < 0)
            writer.put16(static_cast<uint16_t>(column));
        else
            writer.putRefU16(referenceKind, column, 0);
        writer.put16(slotCellValues(*cell));
    }
}

void SlotTable::writeRowMap(PieceWriter& writer, uint32_t row, int32_t referenceKind) const
{
    if (referenceKind < 0)
        throw std::invalid_argument("slot row map needs a reference kind");
    writeDenseRow(writer, row, referenceKind);
}

void SlotTable::writeSlotMap(PieceWriter& writer) const
{
    writeDenseRow(writer, 0, -1);
    for (const SlotParameter& p : m_parameters) {
        writer.putRefU16(parameterSlotReference, p.key, 0);
        writer.put16(static_cast<uint16_t>((p.valueClass << 8) | p.componentCount));
    }
    writeRowMap(writer, 1, bindingSlotReference);
    writeRowMap(writer, 2, class2SlotReference);
}

} // namespace Dyx::Linker::Detail::DynCl
