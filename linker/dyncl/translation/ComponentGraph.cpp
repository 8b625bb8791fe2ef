#include "linker/dyncl/translation/ComponentGraph.h"

#include "linker/core/LinkFailure.h"
#include "linker/core/RowOpcodes.h"
#include "linker/dyncl/CompileUnit.h"
#include "package/io/assembly/AssemblyReader.h"
#include "package/io/assembly/ParameterBlockReader.h"

#include <algorithm>
#include <stdexcept>

namespace Dyx::Linker::Detail::DynCl {

namespace {

constexpr uint32_t graphUnconnected = 0xFFFFFFFF;
constexpr int32_t graphNoDepth = -1;

bool isVariableAccess(uint32_t kind)
{
    return kind >= RowOp::LoadClass1 && kind <= RowOp::StoreClass3;
}

uint32_t referenceAt(const Vuv::ParameterEntry& node, uint32_t k)
{
    return k < node.references.size() ? static_cast<uint32_t>(node.references[k]) : graphUnconnected;
}

// Hands out the input edges of entries from the unit's edge array, which is sized before.
class ComponentGraphBuilder
{
public:
    ComponentGraphBuilder(CompileUnit& unit, const Vuv::ParameterBlockReader& function, const TextureView& textures)
        : m_unit(unit)
        , m_nodes(function.entries())
        , m_textures(textures)
    {
    }

    void build();

private:
    ComponentEdge* initEntry(ComponentGroup& group, uint32_t component, uint32_t inputCount, uint32_t flags);
    void link(ComponentEdge& edge, uint32_t node, uint32_t component, uint32_t flags = EdgeFlag::Value)
    {
        linkEdge(edge, m_unit, node, component, flags);
    }
    uint32_t componentsOf(uint32_t node) const
    {
        return node < m_nodes.size() ? m_unit.state.groups[node].componentCount : 0;
    }
    void buildNode(uint32_t i, uint32_t& nextExtra);
    void buildVariable(uint32_t i, ComponentGroup& group, uint32_t entryFlags, uint32_t& nextExtra);
    void buildSequence(uint32_t i, ComponentGroup& group);
    bool textureUsable(uint32_t index) const
    {
        return index < m_textures.count && m_textures.table && m_textures.table[index] != graphUnconnected;
    }

    CompileUnit& m_unit;
    const std::vector<Vuv::ParameterEntry>& m_nodes;
    const TextureView& m_textures;
    size_t m_nextEdge = 0;
};

void ComponentGraphBuilder::build()
{
    const uint32_t n = static_cast<uint32_t>(m_nodes.size());
    if (n == 0)
        throw LinkFailure(Vuv::CorruptAssembly, "Corrupt assembly file: function without nodes");

    // Sizes as the ordering passes expect them, with room for the fixed edges of the nodes
    // whose edge count does not follow their input count (dot products, interpolations...).
    size_t edgeCount = 0;
    uint32_t extraGroups = 0;
    for (const Vuv::ParameterEntry& node : m_nodes) {
        const size_t inputs = node.references.size();
        const uint32_t components = std::max<uint32_t>(Vuv::componentCount(node.valueType), 1);
        edgeCount += 4 * inputs + 16;
        if (node.kind == RowOp::Loop || node.kind == RowOp::Sequence)
            edgeCount += components * inputs * 4;
        else if (node.kind == RowOp::SampleColor)
            edgeCount += 1;
        else if (node.kind == RowOp::Cross)
            edgeCount += components * 4;
        else if (isVariableAccess(node.kind) && components > 1) {
            edgeCount += components * components;
            ++extraGroups;
        }
    }

    FunctionState& state = m_unit.state;
    state.groups.clear();
    state.groups.resize(size_t(n) + extraGroups);
    state.outputGroup = n - 1;
    m_unit.edges.clear();
    m_unit.edges.resize(edgeCount);
    m_nextEdge = 0;

    for (uint32_t i = 0; i < n; ++i) {
        ComponentGroup& group = state.groups[i];
        group.nodeIndex = i;
        group.componentCount = std::max<uint32_t>(Vuv::componentCount(m_nodes[i].valueType), 1);
        group.cachedValue = noOperation;
        group.further = noOperation;
        for (ComponentEntry& entry : group.entries)
            entry = ComponentEntry{&group};
    }
    uint32_t nextExtra = n;
    for (uint32_t i = 0; i < n; ++i)
        buildNode(i, nextExtra);
}

ComponentEdge* ComponentGraphBuilder::initEntry(ComponentGroup& group, uint32_t component, uint32_t inputCount,
                                               uint32_t flags)
{
    if (m_nextEdge + inputCount > m_unit.edges.size())
        throw std::logic_error("component graph edge array too small");
    ComponentEntry& entry = group.entries[component];
    entry = ComponentEntry{&group};
    entry.flags = flags;
    entry.inputCount = inputCount;
    entry.firstInput = m_unit.edges.data() + m_nextEdge;
    for (uint32_t k = 0; k < inputCount; ++k)
        entry.firstInput[k] = ComponentEdge{&entry, nullptr, EdgeFlag::Value, nullptr};
    m_nextEdge += inputCount;
    return entry.firstInput;
}

void ComponentGraphBuilder::buildVariable(uint32_t i, ComponentGroup& group, uint32_t entryFlags, uint32_t& nextExtra)
{
    const Vuv::ParameterEntry& node = m_nodes[i];
    const uint32_t inputs = static_cast<uint32_t>(node.references.size());
    const uint32_t components = group.componentCount;
    if (components == 1) {
        ComponentEdge* edges = initEntry(group, 0, inputs, entryFlags);
        if (inputs > 0)
            link(edges[0], referenceAt(node, 0), 0);
        return;
    }
    // The access itself happens per component in a group of its own; the node's entries
    // read all of its components.
    const uint32_t extraIndex = nextExtra++;
    ComponentGroup& extra = m_unit.state.groups[extraIndex];
    extra.nodeIndex = i;
    extra.componentCount = components;
    extra.cachedValue = 0;
    extra.further = 0;
    for (ComponentEntry& entry : extra.entries)
        entry = ComponentEntry{&extra};
    for (uint32_t j = 0; j < components; ++j) {
        ComponentEdge* edges = initEntry(extra, j, inputs, entryFlags);
        if (inputs > 0)
            link(edges[0], referenceAt(node, 0), j);
    }
    for (uint32_t j = 0; j < components; ++j) {
        ComponentEdge* edges = initEntry(group, j, components, entryFlags);
        for (uint32_t k = 0; k < components; ++k)
            link(edges[k], extraIndex, k);
    }
}

void ComponentGraphBuilder::buildSequence(uint32_t i, ComponentGroup& group)
{
    const Vuv::ParameterEntry& node = m_nodes[i];
    const bool loop = node.kind == RowOp::Loop;
    const uint32_t inputs = static_cast<uint32_t>(node.references.size());
    uint32_t last = graphUnconnected;
    for (uint32_t k = 0; k < inputs; ++k)
        if (referenceAt(node, k) != graphUnconnected)
            last = k;
    uint32_t before = 0; // components read ahead of the value
    for (uint32_t k = 0; k < last && last != graphUnconnected; ++k)
        if (referenceAt(node, k) != graphUnconnected)
            before += componentsOf(referenceAt(node, k));
    const uint32_t entryFlags = EntryFlag::Sequence | (loop ? EdgeFlag::Value : 0);
    const uint32_t aheadFlags = loop ? EdgeFlag::Value : EdgeFlag::OrderOnly;
    for (uint32_t j = 0; j < group.componentCount; ++j) {
        const uint32_t count = last == graphUnconnected ? 0 : before + 1;
        ComponentEdge* edges = initEntry(group, j, count, entryFlags);
        if (count == 0)
            continue;
        uint32_t e = 0;
        for (uint32_t k = 0; k < last; ++k) {
            const uint32_t source = referenceAt(node, k);
            if (source == graphUnconnected)
                continue;
            for (uint32_t c = 0; c < componentsOf(source); ++c)
                link(edges[e++], source, c, aheadFlags);
        }
        link(edges[e], referenceAt(node, last), j);
    }
}

void ComponentGraphBuilder::buildNode(uint32_t i, uint32_t& nextExtra)
{
    const Vuv::ParameterEntry& node = m_nodes[i];
    ComponentGroup& group = m_unit.state.groups[i];
    const uint32_t components = group.componentCount;
    const uint32_t inputs = static_cast<uint32_t>(node.references.size());
    const uint32_t in0 = referenceAt(node, 0);
    const uint32_t in1 = referenceAt(node, 1);

    if (isVariableAccess(node.kind)) {
        const bool write = node.kind >= RowOp::LoadClass1 + 3;
        const uint32_t flags = write ? (EntryFlag::VariableWrite | EdgeFlag::Value) : EntryFlag::VariableRead;
        buildVariable(i, group, flags, nextExtra);
        return;
    }
    switch (node.kind) {
    case RowOp::Select:
        for (uint32_t j = 0; j < components; ++j) {
            ComponentEdge* edges = initEntry(group, j, 3, EntryFlag::Select);
            link(edges[0], in0, 0);
            link(edges[1], in1, j);
            link(edges[2], referenceAt(node, 2), j);
        }
        return;
    case RowOp::Unused10:
        return;
    case RowOp::Cross:
        // Component j = a[f] b[s] - a[s] b[f] reads, in this order, a[f], b[s], a[s], b[f] (the
        // order of a program's lanes, so random draws behind them come in the same order);
        // a zero lane reads nothing, and no component reads what its products do not use.
        for (uint32_t j = 0; j < components; ++j) {
            ComponentEdge* edges = initEntry(group, j, 4, 0);
            if (j >= 3 || (components == 2 && j == 1))
                continue;
            const uint32_t f = components == 2 ? 0 : (j + 1) % 3;
            const uint32_t s = components == 2 ? 1 : (j + 2) % 3;
            link(edges[0], in0, f);
            link(edges[1], in1, s);
            link(edges[2], in0, s);
            link(edges[3], in1, f);
        }
        return;
    case RowOp::Loop:
    case RowOp::Sequence:
        buildSequence(i, group);
        return;
    case RowOp::Swizzle:
        for (uint32_t j = 0; j < components; ++j) {
            ComponentEdge* edges = initEntry(group, j, 1, 0);
            link(edges[0], in0, (node.value[0] >> (2 * j)) & 3);
        }
        return;
    case RowOp::Multiply: {
        const uint32_t c0 = componentsOf(in0);
        const uint32_t c1 = componentsOf(in1);
        for (uint32_t j = 0; j < components; ++j) {
            ComponentEdge* edges = initEntry(group, j, 2, 0);
            link(edges[0], in0, c0 == 0 ? 0 : std::min(j, c0 - 1));
            link(edges[1], in1, c1 == 0 ? 0 : std::min(j, c1 - 1));
        }
        return;
    }
    case RowOp::Dot: {
        const uint32_t c0 = componentsOf(in0);
        ComponentEdge* edges = initEntry(group, 0, 2 * c0, 0);
        for (uint32_t j = 0; j < c0; ++j) {
            link(edges[2 * j], in0, j);
            link(edges[2 * j + 1], in1, j);
        }
        return;
    }
    case RowOp::Atan2: {
        ComponentEdge* edges = initEntry(group, 0, 2, 0);
        link(edges[0], in0, 0);
        link(edges[1], in0, 1);
        return;
    }
    case RowOp::Cartesian: {
        ComponentEdge* edges = initEntry(group, 0, 2, 0);
        link(edges[0], in0, 0);
        link(edges[1], in1, 0);
        if (components > 1)
            link(*initEntry(group, 1, 1, 0), i, 0, EdgeFlag::NeedOnly);
        return;
    }
    case RowOp::Lerp:
        for (uint32_t j = 0; j < components; ++j) {
            ComponentEdge* edges = initEntry(group, j, 3, 0);
            link(edges[0], in0, j);
            link(edges[1], in1, j);
            link(edges[2], referenceAt(node, 2), 0);
        }
        return;
    case RowOp::Random:
        for (uint32_t j = 0; j < components; ++j)
            link(*initEntry(group, j, 1, EntryFlag::Random), in0, j);
        return;
    case RowOp::SampleGray:
    case RowOp::SampleColor: {
        if (textureUsable(node.value[0])) {
            ComponentEdge* edges = initEntry(group, 0, 2, 0);
            link(edges[0], in0, 0);
            link(edges[1], in0, 1);
        } else {
            initEntry(group, 0, 0, 0);
        }
        if (node.kind == RowOp::SampleColor)
            for (uint32_t j = 1; j < components; ++j)
                link(*initEntry(group, j, 1, 0), i, 0, EdgeFlag::NeedOnly);
        return;
    }
    default:
        break;
    }
    if (node.kind >= RowOp::Construct2 && node.kind <= RowOp::Construct4) {
        // Entry j reads the j-th component of the inputs' components laid end to end.
        uint32_t j = 0;
        for (uint32_t k = 0; k < inputs && j < components; ++k) {
            const uint32_t source = referenceAt(node, k);
            for (uint32_t c = 0; c < componentsOf(source) && j < components; ++c, ++j)
                link(*initEntry(group, j, 1, 0), source, c);
        }
        for (; j < components; ++j)
            initEntry(group, j, 0, 0);
        return;
    }
    for (uint32_t j = 0; j < components; ++j) {
        ComponentEdge* edges = initEntry(group, j, inputs, 0);
        for (uint32_t k = 0; k < inputs; ++k)
            link(edges[k], referenceAt(node, k), j);
    }
}

struct BranchSide {
    ComponentEntry* at;        // select whose branch the walker is in
    int32_t depth;
    ComponentEntry* stepped;   // last select stepped over
    uint32_t steppedId;
};

void stepBranchSide(BranchSide& side)
{
    side.stepped = side.at;
    side.steppedId = side.at ? side.at->branchId : 0;
    side.at = side.at ? side.at->branchContext : nullptr;
    --side.depth;
}

void takeBranchContext(ComponentEntry& n, uint32_t id, ComponentEntry* context, int32_t depth, bool elseBranch)
{
    n.branchId = id;
    n.branchContext = context;
    n.branchDepth = static_cast<uint32_t>(depth);
    n.flags = (n.flags & ~EntryFlag::ElseBranch) | (elseBranch ? EntryFlag::ElseBranch : 0);
}

} // namespace

uint32_t recordIndex(const ComponentEntry& entry)
{
    return static_cast<uint32_t>(&entry - entry.group->entries);
}

uint32_t edgeInput(const ComponentEdge& edge)
{
    return static_cast<uint32_t>(&edge - edge.owner->firstInput);
}

void linkEdge(ComponentEdge& edge, CompileUnit& unit, uint32_t node, uint32_t component, uint32_t flags)
{
    auto& groups = unit.state.groups;
    if (node >= groups.size() || component >= groups[node].componentCount)
        return;
    ComponentEntry& source = groups[node].entries[component];
    edge.flags = flags;
    edge.source = &source;
    edge.nextReader = source.readers;
    source.readers = &edge;
}

void buildComponentGraph(CompileUnit& unit, const Vuv::ParameterBlockReader& function, const TextureView& textures)
{
    ComponentGraphBuilder(unit, function, textures).build();
}

void orderEntries(CompileUnit& unit, uint32_t mark)
{
    auto& order = unit.order;
    auto& stack = unit.frames;
    order.clear();
    order.reserve(4 * unit.state.groups.size());
    stack.clear();

    ComponentGroup& output = unit.state.groups.at(unit.state.outputGroup);
    for (uint32_t j = output.componentCount; j-- > 0;) {
        output.entries[j].flags |= mark;
        stack.push_back({&output.entries[j], 0});
    }
    while (!stack.empty()) {
        TraversalFrame& top = stack.back();
        ComponentEntry* entry = top.entry;
        if (ComponentEntry* dependency = entry->extraDependencies) {
            entry->extraDependencies = dependency->nextDependency;
            dependency->nextDependency = nullptr;
            if (!(dependency->flags & mark)) {
                dependency->flags |= mark;
                stack.push_back({dependency, 0});
            }
        } else if (top.nextEdge < entry->inputCount) {
            ComponentEntry* source = entry->firstInput[top.nextEdge++].source;
            if (source && !(source->flags & mark)) {
                source->flags |= mark;
                stack.push_back({source, 0});
            }
        } else {
            entry->orderIndex = static_cast<uint32_t>(order.size());
            order.push_back(entry);
            stack.pop_back();
        }
    }
}

void assignBranchContexts(CompileUnit& unit)
{
    uint32_t branchCounter = 0;
    bool reorder = false;
    auto& order = unit.order;
    for (size_t position = order.size(); position-- > 0;) {
        ComponentEntry& n = *order[position];
        if (!n.readers)
            continue;
        int32_t depth = graphNoDepth;
        ComponentEntry* chosen = nullptr;
        for (ComponentEdge* edge = n.readers; edge; edge = edge->nextReader) {
            ComponentEntry& user = *edge->owner;
            if (!(user.flags & EntryFlag::Reached))
                continue;
            uint32_t useId = user.branchId;
            ComponentEntry* useContext = user.branchContext;
            int32_t useDepth = static_cast<int32_t>(user.branchDepth);
            bool useElse = (user.flags & EntryFlag::ElseBranch) != 0;
            if (user.flags & EntryFlag::Needed)
                n.flags |= edge->flags;
            const uint32_t input = edgeInput(*edge);
            if ((user.flags & EntryFlag::Select) && (input == 1 || input == 2)) {
                useId = ++branchCounter;
                useContext = &user;
                useDepth = static_cast<int32_t>(user.branchDepth) + 1;
                useElse = input == 2;
            }
            if (depth == graphNoDepth) {
                takeBranchContext(n, useId, useContext, useDepth, useElse);
                depth = useDepth;
                continue;
            }
            if (n.branchId == useId)
                continue;
            // Walk both context chains up to where they meet.
            BranchSide own{n.branchContext, depth, chosen, chosen ? chosen->branchId : 0};
            BranchSide use{useContext, useDepth, nullptr, useId};
            while (own.at != use.at && (own.depth > 0 || use.depth > 0)) {
                if (own.depth >= use.depth) {
                    stepBranchSide(own);
                    if (use.depth > own.depth)
                        stepBranchSide(use);
                } else {
                    stepBranchSide(use);
                }
            }
            ComponentEntry* meeting = own.at == use.at ? own.at : nullptr;
            ComponentEntry* select = meeting;
            if (own.steppedId == use.steppedId) {
                if (use.stepped && (!own.stepped || use.stepped->orderIndex < own.stepped->orderIndex))
                    select = use.stepped;
                else
                    select = own.stepped;
            }
            if (select != chosen) {
                if (select)
                    takeBranchContext(n, select->branchId, select->branchContext,
                                      static_cast<int32_t>(select->branchDepth),
                                      (select->flags & EntryFlag::ElseBranch) != 0);
                else
                    takeBranchContext(n, 0, nullptr, 0, false);
                depth = static_cast<int32_t>(n.branchDepth);
                chosen = select;
            }
        }
        if (depth == graphNoDepth) // read only by entries outside the order
            takeBranchContext(n, 0, nullptr, 0, false);

        if (chosen && chosen->orderIndex < n.orderIndex && chosen->inputCount > 1 && chosen->firstInput[1].source) {
            ComponentEntry& thenSource = *chosen->firstInput[1].source;
            n.nextDependency = thenSource.extraDependencies;
            thenSource.extraDependencies = &n;
            reorder = true;
        }

        if ((n.flags & EntryFlag::Needed) && (n.flags & (EntryFlag::Random | EntryFlag::VariableWrite))) {
            uint32_t steps = n.branchDepth;
            for (ComponentEntry* select = n.branchContext; select && steps-- > 0; select = select->branchContext) {
                if (select->flags & EntryFlag::GuardsEffect)
                    break;
                select->flags |= EntryFlag::GuardsEffect;
                if (select->inputCount > 0 && select->firstInput[0].source)
                    select->firstInput[0].source->flags |= EdgeFlag::Value;
            }
        }
    }
    if (reorder)
        orderEntries(unit, EntryFlag::Reordered);
}

void prepareFunction(CompileUnit& unit, const Vuv::ParameterBlockReader& function, const TextureView& textures)
{
    buildComponentGraph(unit, function, textures);
    ComponentGroup& output = unit.state.groups[unit.state.outputGroup];
    for (uint32_t j = 0; j < output.componentCount; ++j)
        output.entries[j].flags |= EntryFlag::Translate | EntryFlag::Needed | EntryFlag::Output;
    orderEntries(unit, EntryFlag::Reached);
    assignBranchContexts(unit);
}

} // namespace Dyx::Linker::Detail::DynCl
