#pragma once
// The view of the link one node's translation and function writing work through.

#include "linker/dyncl/translation/FunctionUses.h"
#include "linker/output/PieceWriter.h"
#include "linker/passes/FunctionTable.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Dyx::Vuv {
struct UnpackedData;
struct AssemblyDefinition;
} // namespace Dyx::Vuv

namespace Dyx::Linker::Detail {
struct NodeEntry;
struct NodeScratch;
struct Piece;
class PassContext;

// Per graph: the node number that last wrote each variable slot, 0xFFFFFFFF for none.
using VariableTable = std::vector<uint32_t>;
} // namespace Dyx::Linker::Detail

namespace Dyx::Linker::Detail::DynCl {

// A packed parameter block as found in the assembly data: where it is, its byte length and
// whether it names an input uid that its graph renamed.
struct BlockSpan
{
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    bool remapped = false;
};

// The view of the link that the translation of one node, and the writing of its
// functions, work through. The graph intake builds one per node.
class FunctionContext
{
public:
    // Opens the writer on a new record piece (alignment 4, main store), takes the node's
    // entry and the pass context's scratch lists, and empties the dependency list.
    FunctionContext(uint32_t base, uint32_t nodeIndex, PassContext& pass, const Dyx::Vuv::UnpackedData& data,
                    const Dyx::Vuv::AssemblyDefinition& view, VariableTable& variables, uint32_t formatVersion);
    FunctionContext(const FunctionContext&) = delete;
    FunctionContext& operator=(const FunctionContext&) = delete;

    uint32_t globalIndex() const { return base + nodeIndex; }

    Piece& allocatePiece(uint64_t alignment);
    NodeEntry& graphNode(uint32_t localIndex);
    // The node's inputs in parameter order (graph-local node indices); resets the sampler slots.
    void setInputs(const uint32_t* list, uint32_t count);
    NodeEntry& inputNode(uint32_t position);
    // Dense sampler slots in the order the function first asks for each input position.
    uint32_t samplerSlot(uint32_t position);
    // The uid the graph's input got after a collision, else uid itself.
    uint32_t remapUid(uint32_t uid) const;
    // The value words of a bound input (recording this node as its user when its graph is
    // listed), null when the input is absent or open.
    const uint32_t* findBoundInputAndRecordUse(uint32_t uid);
    // Records this node as a user of the input (once per run); false when there is no such input.
    bool recordInputUse(uint32_t uid);
    // Records the function's input uses and walks its variable accesses in order.
    void recordFunctionUses(const FunctionUses& uses);
    // A write makes this node the slot's writer; a read depends on the last writer, or
    // raises "variable GET before being SET" when no earlier node wrote the slot.
    void accessVariable(bool isWrite, uint16_t slot);
    // Counter c (0 to 4) of the parameter block rises to at least value + 1.
    void raiseCounter(uint32_t counter, uint32_t value);
    // Appends {value, slot} to the uses; returns the slot moved behind the variables of the
    // graphs taken in before.
    uint16_t addBinding(FunctionUses& uses, uint32_t value, uint16_t slot);
    // Measures a packed parameter block; false when it runs past the assembly data.
    [[nodiscard]] bool describeBlock(const uint8_t* block, BlockSpan& span) const;
    // The key of a function of this node without its code run (filled by the caller).
    // False when the seed block runs past the assembly data.
    [[nodiscard]] bool describeSeed(FunctionKey& key) const;
    // The function table's entry of key (inserted empty when new) and whether it is new.
    std::pair<FunctionEntry*, bool> findOrAddFunction(FunctionKey&& key);

    NodeEntry* entry;
    NodeScratch* scratch;
    PieceWriter writer;
    const Dyx::Vuv::UnpackedData* data;
    uint32_t seedValue = 0;
    const uint8_t* seedFunction = nullptr;
    // The FX-map tree node being written does not inherit its parent's seed: its own seed
    // (0 when it gives none) replaces it.
    bool seedPending = false;
    const uint32_t* inputs = nullptr;
    uint32_t inputCount = 0;
    uint32_t formatVersion;
    std::vector<uint32_t>* dependencies;
    PassContext* pass;
    VariableTable* variables;
    uint32_t base;
    uint32_t nodeIndex;
    const Dyx::Vuv::AssemblyDefinition* view;
};

// A function key's run of a measured block.
FunctionRun toFunctionRun(const BlockSpan& span, uint32_t word);

} // namespace Dyx::Linker::Detail::DynCl
