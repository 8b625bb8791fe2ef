#pragma once
// Function rows split into lane nodes, one scalar each, for the function program writer.

#include "package/io/assembly/ParameterBlockReader.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Dyx::Linker::Detail {

// One component of one function row: the scalar a function program computes on the
// engine's stack. Inputs are the lane nodes of other rows the row's opcode needs; an
// entry may be null (a missing input, written as zero).
struct LaneNode
{
    const Vuv::ParameterEntry* row = nullptr;  // null while the node is not built
    uint32_t rowIndex = 0;
    uint32_t lane = 0;
    std::vector<LaneNode*> inputs;
    // Nodes that have this one among their inputs; output lanes carry one null entry more.
    std::vector<LaneNode*> users;
    int32_t mark = 0;
    bool visited = false;
    bool listed = false;
    // Lane 0 of a polar-to-Cartesian or colour-sample row that is a main function's
    // output: the opcode leaves all its results on the stack.
    bool directOutput = false;
    int32_t temp = -1;
    int32_t extraTemp = -1;
    // Loop rows: the leading inputs that are the lanes of the initial value, and whether the
    // exit condition follows them. The body's lane is always the last input, also when the
    // body is not connected (it then reads as zero).
    uint32_t loopInitCount = 0;
    bool loopHasExit = false;
};

// The rows of one function block split into lane nodes, built on demand from the output
// row's lanes, and the branch analysis that moves the nodes a select's branch shares with
// the rest of the function in front of the select.
//
// A row may only read rows before it: a reference to itself or to a later row is taken as
// not connected, so the graph is acyclic whatever the block holds.
class LaneGraph
{
public:
    // Drops every lane node and makes room for four per row.
    void reset(std::span<const Vuv::ParameterEntry> rows, bool mainFunction);

    // The lane node (row, lane), built with its inputs on first request; null for a row
    // outside the block or a lane outside the row's components.
    LaneNode* buildLane(uint32_t row, uint32_t lane);
    // Moves shared nodes in front of every select reachable from node; marker is the
    // running mark counter of the function.
    void hoistShared(LaneNode* node, int32_t& marker);

    // The lane node of (row, lane), built or not; row and lane must be inside the block.
    LaneNode& node(uint32_t row, uint32_t lane) { return m_nodes[size_t(row) * 4 + lane]; }
    std::span<const Vuv::ParameterEntry> rows() const { return m_rows; }
    // One past the highest class-3 variable slot the built rows use.
    uint32_t variableSlotEnd() const { return m_variableSlotEnd; }
    bool usesGenerator() const { return m_usesGenerator; }

private:
    struct InputPick
    {
        uint32_t row;  // NoRow: a missing input
        uint32_t lane;
    };
    static constexpr uint32_t NoRow = 0xFFFFFFFFu;

    uint32_t inputRow(uint32_t row, size_t k) const;
    uint32_t inputComponents(uint32_t row, size_t k) const;
    void inputPicks(LaneNode& node, std::vector<InputPick>& out);
    LaneNode* resolve(const InputPick& pick);
    void markFrom(LaneNode* head, int32_t mark);
    void collectEscaping(LaneNode* head, int32_t mark, std::vector<LaneNode*>& hoisted);
    void clearMarks(LaneNode* from);
    void hoistAt(LaneNode* select, int32_t& marker);

    std::span<const Vuv::ParameterEntry> m_rows;
    std::vector<LaneNode> m_nodes;
    bool m_main = true;
    uint32_t m_variableSlotEnd = 0;
    bool m_usesGenerator = false;
};

} // namespace Dyx::Linker::Detail
