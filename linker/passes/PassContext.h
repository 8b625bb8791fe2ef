#pragma once
// The one object every pass of a link works on: node, input and output tables, stores, pieces.

#include "linker/core/LinkerCore.h"
#include "linker/core/OutputMap.h"
#include "linker/dyncl/CompileUnit.h"
#include "linker/output/ByteBuffer.h"
#include "linker/output/OutputBuffer.h"
#include "linker/output/PiecePool.h"
#include "linker/output/PieceWriter.h"
#include "linker/passes/FunctionTable.h"
#include "package/io/assembly/UserAllocator.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Dyx::Linker::Detail {

struct OutputEntry
{
    static constexpr uint32_t Exported = 1;
    static constexpr uint32_t Flagged = 2;

    uint32_t kind = 0;
    uint32_t format = 0;
    uint32_t node = 0;
    uint32_t uid = 0;
    uint32_t flags = 0;
};

struct InputEntry
{
    static constexpr uint32_t Bound = 1;
    static constexpr uint32_t Follows = 2;
    static constexpr uint32_t NoSlot = 0xFFFFFFFF;

    uint32_t type = 0;
    uint32_t uid = 0;
    std::array<uint32_t, 4> value{};
    uint32_t slot = NoSlot;
    std::vector<uint32_t, Zelk::UserAllocator<uint32_t>> users;
    uint32_t flags = 0;
    uint32_t index = 0;
    int32_t row = -1;
};

struct NodeEntry
{
    uint32_t header = 0;
    Piece* record = nullptr;
    FunctionPieceRef functionRef;
    std::vector<uint32_t, Zelk::UserAllocator<uint32_t>> dependencies;
    uint32_t flags = 0;
    uint32_t globalIndex = 0;
    uint32_t localIndex = 0;
    int32_t row = -1;
};

// Work lists of the node being translated.
struct NodeScratch
{
    std::vector<int32_t> samplerSlots;
    std::vector<uint32_t> samplerOrder;
    std::vector<uint32_t> imageInputs;
    std::vector<uint32_t> dependencies;

    void reset();
};

// Sizes of the regions of the linked buffer's parameter block, in 32-bit words.
struct ParameterCounters
{
    static constexpr uint16_t MinimumClass0Words = 16;

    uint16_t class0Words = MinimumClass0Words;
    uint16_t class1Words = 0;
    uint16_t class2Words = 0;
    uint16_t class3Words = 0;
    uint16_t class1Base = 0;
};

// The open inputs' values packed into the input value block: holes 0xFFDDFFDD, padded
// with 0xFFFFFFFF to whole rows of four words. Sets each open input's slot.
struct InputPacking
{
    std::vector<uint32_t> words;
    uint32_t inputWords = 0;
    uint32_t openCount = 0;
};
InputPacking packInputs(std::map<uint32_t, InputEntry>& inputs, uint32_t class0Words);

// The node header with its size exponents clamped to the host's limit (0: none); a bitmap
// compositing node keeps its size and raises a message instead.
uint32_t clampNodeSize(uint32_t header, uint32_t limit, LinkSettings& settings);

// The one object every pass of a link works on. Nothing of it survives the link.
class PassContext
{
public:
    static constexpr uint32_t FirstGraphCounter = 0x80000000;

    PassContext(LinkSettings& settings, const InputValueTable& inputValues);
    PassContext(const PassContext&) = delete;
    PassContext& operator=(const PassContext&) = delete;

    OutputEntry* findOutput(uint32_t uid);
    InputEntry* findInput(uint32_t uid);
    // The entry of uid, created with every field zero when absent.
    InputEntry& inputForReference(uint32_t uid);
    NodeEntry& node(uint32_t globalIndex) { return nodes.at(globalIndex); }
    // Starts the next graph: its function keys differ and its variables follow the
    // variables of the graphs before it.
    void beginGraph();

    // Graph intake: outputs, inputs with their values, one entry per node of the set, the
    // graph's key when it is listed, and every node translated into its record.
    void takeGraph(Dyx::Vuv::LoadedDefinition& graph, uint32_t setIndex, Api::LinkStatistics& statistics);
    // The host's wiring, after every graph is taken in: the outputs that stay exported, one
    // composed output, one connection (the input's first reader reads the output's node),
    // one alias (the follower reads the followed input's words).
    void selectOutputs(bool selectionMode, const std::set<uint32_t>& selectedOutputs);
    void composeOutput(const ComposedOutput& composed);
    void connect(uint32_t inputUid, uint32_t outputUid);
    void followInput(uint32_t followedUid, uint32_t followerUid);
    // Main emission: numbers the nodes an exported output needs, packs the open inputs,
    // writes the header and lays every piece out into destination.
    void emit(ByteBuffer& destination);
    // Output map pass: false when no graph is listed (nothing written).
    bool writeOutputMap(std::string& out);

    uint32_t graphCounter = FirstGraphCounter;
    LinkSettings* settings;
    const InputValueTable* inputValues;
    std::map<uint32_t, OutputEntry> outputs;
    std::map<uint32_t, InputEntry> inputs;
    std::vector<NodeEntry> nodes;
    ByteBuffer mainBacking;
    OutputBuffer mainStore{mainBacking};
    ByteBuffer codeBacking;
    OutputBuffer codeStore{codeBacking};
    std::vector<Piece*> tailPieces;
    PiecePool pieces{64};
    bool pruneOutputs = false;
    ParameterCounters counters;
    std::vector<OutputMapKey> graphKeys;
    DynCl::CompileUnit compileUnit;
    // The code writer of the compile unit: open for the whole link on the native code
    // piece (alignment 16, codeStore).
    Piece* codePiece;
    PieceWriter codeWriter;
    FunctionTable functionTable{8};
    std::map<uint32_t, Piece*> sharedBlocks;
    NodeScratch nodeScratch;
};

} // namespace Dyx::Linker::Detail
