#pragma once
// Function rows written as a function program of engine tokens into one piece.

#include "linker/programs/LaneGraph.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace Dyx::Linker::Detail {

class PieceWriter;
class ProgramLinkView;

// Writes function rows as a function program (tokens of quelm/QuelmProgramTokens.h) into
// one piece: first, optionally, the node's seed (a seed function or a constant), then the
// main function. Every row is split into lane nodes (LaneGraph); each lane computes one
// scalar on the engine's stack, and the function's result is its output lanes, lane 0
// deepest. Slot operands are left to the link as piece references (kind 3 input, 4 binding,
// 5 class-2 slot, 6 class-3 slot); jumps are resolved here.
//
// Everything the writer keeps (stored rows, snapshots of variable reads, loop stacks) lives
// for one function: a seed function never lends state to the main function written after
// it. Every loop is closed inside the function that opens it: a loop whose lanes would not
// be written as one nested region (only some lanes used, lanes used out of order, lanes
// straddling a branch or another loop) is written whole at its first use instead, its
// lanes kept in temporaries.
class FunctionProgramWriter
{
public:
    explicit FunctionProgramWriter(ProgramLinkView& link);
    ~FunctionProgramWriter();
    FunctionProgramWriter(const FunctionProgramWriter&) = delete;
    FunctionProgramWriter& operator=(const FunctionProgramWriter&) = delete;

    // Writes one function block at the writer's position (the writer's region grows as
    // needed). seed: the block is the node's seed function, ended by the inherit token when
    // seedPending is set, else by the replace token. False, with error(), for a block that
    // cannot be written (no rows, nesting too deep); the piece then holds a partial program.
    [[nodiscard]] bool writeFunction(PieceWriter& writer, std::span<const Vuv::ParameterEntry> rows, bool seed,
                                     bool seedPending);
    // A seed without a function: push the constant, then the inherit or replace token.
    void writeConstantSeed(PieceWriter& writer, uint32_t seed, bool seedPending);

    const std::string& error() const { return m_error; }

    // Rows deeper than this (a chain of rows each reading the next) are refused rather than
    // risking the thread's stack.
    static constexpr uint32_t MaxNesting = 4096;

private:
    enum class Region : uint8_t { Loop, Branch };
    struct OpenRegion
    {
        Region kind;
        uint32_t id;  // loop: its row; branch: a running number
    };

    void prepare(std::span<const Vuv::ParameterEntry> rows);
    void emitFunction();
    bool needsRegionCheck(std::span<const Vuv::ParameterEntry> rows) const;

    void put(uint32_t word);
    void putSlot(uint16_t operation, int32_t kind, uint64_t value, uint16_t placeholder = 0);
    uint64_t putJump(uint16_t operation);
    uint64_t position() const;
    void putTruncation();
    void pushFloat(uint32_t bits);
    void pushConstant(uint32_t type, uint32_t word);
    uint32_t freshTemp();

    void emitLane(LaneNode* node);
    // True when the common store rule applies to the node afterwards.
    bool emitByOpcode(LaneNode& node);
    void storeIfShared(LaneNode& node);
    void emitInputs(LaneNode& node, size_t count);
    void emitSeedSum(LaneNode& node);
    void emitInputGet(uint32_t uid, uint32_t type, uint32_t lane);
    void emitVariableAccess(uint32_t opcode, uint16_t slot, bool write);
    void emitVariableRead(LaneNode& node);
    void emitVariableWrite(LaneNode& node);
    void emitSelect(LaneNode& node);
    void emitLoop(LaneNode& node);
    void emitWholeLoop(LaneNode& node);
    void emitLoopOpening(LaneNode& lane0);
    void emitLoopClosing(uint32_t row);
    void emitSequence(LaneNode& node);
    void emitCartesian(LaneNode& node);
    bool emitSample(LaneNode& node);
    [[nodiscard]] bool resolveJumps(PieceWriter& writer);
    void fail(std::string error);

    void enterRegion(Region kind, uint32_t id);
    // Ends the region (keep: only checks what was opened inside) and marks every loop that
    // straddles its end.
    void leaveRegion(Region kind, uint32_t id, bool keep);
    bool loopIsOpen(uint32_t row) const;
    void markUnsound(uint32_t row);

    ProgramLinkView& m_link;
    LaneGraph m_lanes;
    PieceWriter* m_out = nullptr;
    // A dry run writes nothing and asks the link nothing: it only finds the loops that must
    // be written whole.
    bool m_dry = false;
    uint32_t m_startMode = 0;
    uint32_t m_mode = 0;  // 0 main, 1 seed (replace), 2 seed (inherit)
    uint32_t m_outputLanes = 0;
    uint32_t m_tempCounter = 0;
    uint32_t m_depth = 0;
    bool m_failed = false;
    // The next lane emitted is a term of the seed's top-level sum.
    bool m_seedSum = false;
    std::map<uint64_t, uint64_t> m_branchTargets;
    std::unordered_set<uint32_t> m_storedRows;
    std::map<uint32_t, std::array<uint16_t, 4>> m_snapshots;
    std::vector<uint64_t> m_loopStarts;
    std::vector<int64_t> m_loopExits;
    std::vector<uint8_t> m_wholeLoop;  // by row
    std::vector<OpenRegion> m_regions;
    uint32_t m_branchCounter = 0;
    std::vector<uint32_t> m_unsoundLoops;  // found by the current dry run
    std::string m_error;
};

} // namespace Dyx::Linker::Detail
