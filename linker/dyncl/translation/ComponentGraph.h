#pragma once
// A function graph split into component entries and edges, with its evaluation order.

#include <cstdint>

namespace Dyx::Vuv {
class ParameterBlockReader;
}

namespace Dyx::Linker::Detail::DynCl {

class CompileUnit;
struct ComponentGroup;
struct ComponentEdge;

// Bits of ComponentEntry::flags.
namespace EntryFlag {
inline constexpr uint32_t Reached = 0x1;      // mark of the first ordering pass
inline constexpr uint32_t Translate = 0x2;    // the value must be computed
inline constexpr uint32_t Needed = 0x4;       // needed; passes its needs on to its inputs
inline constexpr uint32_t Reordered = 0x8;    // mark of the second ordering pass
inline constexpr uint32_t ElseBranch = 0x10;
inline constexpr uint32_t Output = 0x20;
inline constexpr uint32_t GuardsEffect = 0x40; // a select with a side effect below it
inline constexpr uint32_t Select = 0x100;
inline constexpr uint32_t Sequence = 0x200;   // sequence or loop
inline constexpr uint32_t Random = 0x400;
inline constexpr uint32_t VariableWrite = 0x800;
inline constexpr uint32_t VariableRead = 0x1000;
} // namespace EntryFlag

// Bits of ComponentEdge::flags.
namespace EdgeFlag {
inline constexpr uint32_t Value = 0x6;        // the reader uses the value
inline constexpr uint32_t NeedOnly = 0x4;     // ordering and need, no value
inline constexpr uint32_t OrderOnly = 0x0;
} // namespace EdgeFlag

// One scalar component (x, y, z or w) of a function node.
struct ComponentEntry {
    ComponentGroup* group = nullptr;
    uint32_t orderIndex = 0;
    uint32_t value = 0xFFFFFFFF;          // operation holding the value; -1 until translated
    uint32_t flags = 0;
    uint32_t branchId = 0;
    ComponentEntry* branchContext = nullptr; // select whose branch holds this entry
    uint32_t branchDepth = 0;
    uint32_t inputCount = 0;
    ComponentEdge* firstInput = nullptr;
    ComponentEdge* readers = nullptr;     // head of the list of edges reading this entry
    ComponentEntry* extraDependencies = nullptr; // entries to order before this one
    ComponentEntry* nextDependency = nullptr;    // link within such a list
};

// The entries of one node (or of the per-component copy of a vector variable access).
struct ComponentGroup {
    ComponentEntry entries[4];
    uint32_t nodeIndex = 0;
    uint32_t componentCount = 0;
    uint32_t cachedValue = 0xFFFFFFFF;    // a value computed once for the group
    uint32_t cachedValue2 = 0;            // read only while cachedValue is set
    uint32_t further = 0;
};

struct ComponentEdge {
    ComponentEntry* owner = nullptr;
    ComponentEntry* source = nullptr;     // null: unconnected or missing component
    uint32_t flags = 0;
    ComponentEdge* nextReader = nullptr;  // next edge in the source's reader list
};

// A frame of the ordering passes' traversal stack.
struct TraversalFrame {
    ComponentEntry* entry = nullptr;
    uint32_t nextEdge = 0;
};

// Component number of an entry (its place in its group).
uint32_t recordIndex(const ComponentEntry& entry);
// Position of an edge among its owner's input edges.
uint32_t edgeInput(const ComponentEdge& edge);
// Ties edge to component `component` of group `node`; nothing when either is out of range.
void linkEdge(ComponentEdge& edge, CompileUnit& unit, uint32_t node, uint32_t component, uint32_t flags);

// Splits the function into component groups and edges in the compile unit (output group
// recorded in its FunctionState). textureCount and textureTable describe the function
// context's texture descriptors (entries of -1 are missing textures).
struct TextureView {
    uint32_t count = 0;
    const uint32_t* table = nullptr;
};
void buildComponentGraph(CompileUnit& unit, const Vuv::ParameterBlockReader& function, const TextureView& textures);
// Depth-first post-order from the output entries into the unit's order list.
void orderEntries(CompileUnit& unit, uint32_t mark);
// Branch contexts of every entry, effects guarded, the order rebuilt when needed.
void assignBranchContexts(CompileUnit& unit);
// buildComponentGraph, output marks, orderEntries(Reached), assignBranchContexts.
void prepareFunction(CompileUnit& unit, const Vuv::ParameterBlockReader& function, const TextureView& textures);

} // namespace Dyx::Linker::Detail::DynCl
