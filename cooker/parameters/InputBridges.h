#pragma once

// Input bridges: values that exist only outside an instanced graph (value
// inputs "#..." of the instance node, or graph inputs of the enclosing graph
// computed from such values) enter the instanced graph as new graph inputs,
// each read by an input-bridge node. The front end keeps one stack of scopes,
// one scope per instance level being loaded, and drives it while it loads
// parameters, nodes and function graphs. Nothing is reported: what cannot be
// bridged is not.

#include "cooker/structures/SortOrders.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace Zelk::QLMData::Desc {
class ParametersSet;
}

namespace Zelk::Cooker::Detail {

struct CompNodeStruct;
struct ParamInputStruct;
class InputBridgeScope;

// One bridge of a scope: its node in the instanced graph and its two
// identifiers (both point into the stack's string pool, or into the input's own
// identifier for registered inputs).
struct BridgeEntry
{
    CompNodeStruct* node = nullptr;
    const char* valueInputIdentifier = nullptr; // begins with '#': consumers' extra value input
    const char* plainIdentifier = nullptr;      // the new graph input; the instance's feed
};

enum class BridgeMode : int {
    NodeParameters = 0,
    GraphParameters = 1,
    InstanceParameters = 2,
};

class InputBridgeStack
{
public:
    explicit InputBridgeStack(const QLMData::Desc::ParametersSet* commonParameters);
    InputBridgeStack(const InputBridgeStack&) = delete;
    InputBridgeStack& operator=(const InputBridgeStack&) = delete;

    // A variable read by a function graph being loaded (getter nodes); no-op
    // outside a scope.
    void referenceVariable(const std::string& name);
    // A bridge input of a graph rebuilt from a compiled assembly; no-op outside a
    // scope.
    void registerBridgeInput(ParamInputStruct& input);

    InputBridgeScope* currentScope() const { return m_current; }
    const QLMData::Desc::ParametersSet* commonParameters() const { return m_commonParameters; }
    // The pooled copy of text; it lives as long as the stack.
    const char* pool(std::string_view text);

private:
    friend class InputBridgeScope;
    friend class ScopedBridgeSuspension;

    const QLMData::Desc::ParametersSet* m_commonParameters;
    InputBridgeScope* m_current = nullptr;
    std::set<std::string, std::less<>> m_pool; // nodes never move
};

// The bridges of one instance level. Lives on the stack of the code that loads
// the instance: construction pushes it (forwarding the parent's forward set),
// destruction pops it. The bridge inputs, nodes and connections it made stay in
// the graphs.
class InputBridgeScope
{
public:
    using Entries = std::map<const char*, BridgeEntry, NameLess>;
    using EntryRef = Entries::iterator;
    struct ByKey
    {
        bool operator()(const EntryRef& a, const EntryRef& b) const { return NameLess()(a->first, b->first); }
    };
    using EntrySet = std::set<EntryRef, ByKey>;

    // instanceNode must carry its instanced graph.
    InputBridgeScope(InputBridgeStack& stack, CompNodeStruct& instanceNode);
    ~InputBridgeScope();
    InputBridgeScope(const InputBridgeScope&) = delete;
    InputBridgeScope& operator=(const InputBridgeScope&) = delete;

    void referenceVariable(const std::string& name);
    void registerBridgeInput(ParamInputStruct& input);
    // A new graph input and bridge node for key (a key without an entry yet).
    EntryRef createBridge(const char* key, std::uint32_t typeBits);
    CompNodeStruct* createBridgeNode(ParamInputStruct& input);

    const Entries& entries() const { return m_entries; }
    const EntrySet* uses(const char* identifier) const;
    const EntrySet& forwardSet() const { return m_forward; }
    BridgeMode mode() const { return m_mode; }
    CompNodeStruct& instanceNode() const { return m_instance; }

private:
    friend class ScopedBridgeMode;
    friend class ScopedParameterBinding;
    friend class ScopedNodeBinding;

    void useEntry(const char* parameter, EntryRef entry);
    // Appends {entry's plain identifier <- source} to the instance node's
    // connections.
    void feedFrom(EntryRef entry, std::uint32_t sourceUid, std::uint32_t sourceOutputUid, CompNodeStruct* source);

    InputBridgeStack& m_stack;
    CompNodeStruct& m_instance;
    InputBridgeScope* m_parent;
    const char* m_parameter = nullptr; // pooled identifier of the bound parameter
    CompNodeStruct* m_node = nullptr;
    BridgeMode m_mode = BridgeMode::NodeParameters;
    Entries m_entries;
    std::map<const char*, EntrySet, NameLess> m_uses;
    EntrySet m_forward;
};

// Connects a bridge to a node once: an extra value input named by the entry's
// value-input identifier, fed by the bridge node.
void connectBridge(CompNodeStruct& node, const BridgeEntry& entry);

// The current scope's mode while alive; mode 0 afterwards (modes do not nest).
class ScopedBridgeMode
{
public:
    ScopedBridgeMode(InputBridgeStack& stack, BridgeMode mode);
    ~ScopedBridgeMode();
    ScopedBridgeMode(const ScopedBridgeMode&) = delete;
    ScopedBridgeMode& operator=(const ScopedBridgeMode&) = delete;

private:
    InputBridgeScope* m_scope;
};

class ScopedParameterBinding
{
public:
    ScopedParameterBinding(InputBridgeStack& stack, const std::string& identifier);
    ~ScopedParameterBinding();
    ScopedParameterBinding(const ScopedParameterBinding&) = delete;
    ScopedParameterBinding& operator=(const ScopedParameterBinding&) = delete;

private:
    InputBridgeScope* m_scope;
};

// Binds the node whose parameters load; connects it to every bridge of the
// forward set.
class ScopedNodeBinding
{
public:
    ScopedNodeBinding(InputBridgeStack& stack, CompNodeStruct* node);
    ~ScopedNodeBinding();
    ScopedNodeBinding(const ScopedNodeBinding&) = delete;
    ScopedNodeBinding& operator=(const ScopedNodeBinding&) = delete;

private:
    InputBridgeScope* m_scope;
};

// No scope is current while alive (package functions load without bridges).
class ScopedBridgeSuspension
{
public:
    explicit ScopedBridgeSuspension(InputBridgeStack& stack);
    ~ScopedBridgeSuspension();
    ScopedBridgeSuspension(const ScopedBridgeSuspension&) = delete;
    ScopedBridgeSuspension& operator=(const ScopedBridgeSuspension&) = delete;

private:
    InputBridgeStack& m_stack;
    InputBridgeScope* m_saved;
};

} // namespace Zelk::Cooker::Detail
