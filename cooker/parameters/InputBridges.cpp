/*
 * Gives instanced graphs extra inputs, called bridges, that carry outer values inward. Each
 * InputBridgeScope covers one instance node and links to the enclosing scope through the stack's
 * m_current; the small guard classes set its mode, parameter and node. References made by instance
 * parameters create bridges and record them under the bound parameter, references made by graph
 * parameters mark bridges for forwarding, and references made by node parameters connect them to
 * the bound node. Scopes must close in reverse order of opening, because each destructor restores
 * the scope it found.
 */
#include "cooker/parameters/InputBridges.h"

#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/GraphStruct.h"
#include "cooker/structures/ParamInputStruct.h"
#include "cooker/structures/TypeCodes.h"

#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

// Both prefixes start with '#', which createBridge skips to get the plain identifier.
constexpr std::string_view bridgeValuePrefix = "#__inpvalue__bridge__";
constexpr std::string_view bridgeNumericPrefix = "#__inpnumeric__bridge__";
constexpr std::string_view bridgeForwardSuffix = "__up^";

// The key "#size" becomes "#__inpvalue__bridge__size" and "size" becomes
// "#__inpnumeric__bridge__size", so the two kinds cannot clash.
std::string bridgeIdentifierOf(const char* key)
{
    if (key[0] == '#')
        return std::string(bridgeValuePrefix).append(key + 1);
    return std::string(bridgeNumericPrefix).append(key);
}

} // namespace

InputBridgeStack::InputBridgeStack(const QLMData::Desc::ParametersSet* commonParameters)
    : m_commonParameters(commonParameters)
{
}

// Entries and scopes keep the returned pointer, so a pooled string has to stay in place for as
// long as they use it.
const char* InputBridgeStack::pool(std::string_view text)
{
    auto found = m_pool.find(text);
    if (found == m_pool.end())
        found = m_pool.emplace(text).first;
    return found->c_str();
}

// Does nothing without a current scope; ScopedBridgeSuspension works by relying on this.
void InputBridgeStack::referenceVariable(const std::string& name)
{
    if (m_current)
        m_current->referenceVariable(name);
}

void InputBridgeStack::registerBridgeInput(ParamInputStruct& input)
{
    if (m_current)
        m_current->registerBridgeInput(input);
}

InputBridgeScope::InputBridgeScope(InputBridgeStack& stack, CompNodeStruct& instanceNode)
    : m_stack(stack)
    , m_instance(instanceNode)
    , m_parent(stack.m_current)
{
    // Bridges forwarded at the parent level are forwarded again, one level
    // deeper.
    if (m_parent) {
        // The suffix grows with each level, "a" then "a__up^" then "a__up^__up^", which keeps the
        // bridges of different depths apart.
        for (const EntryRef& parentEntry : m_parent->m_forward) {
            const char* key = stack.pool(std::string(parentEntry->first).append(bridgeForwardSuffix));
            EntryRef entry = m_entries.find(key);
            if (entry == m_entries.end())
                entry = createBridge(key, parentEntry->second.node->type);
            m_forward.insert(entry);
            feedFrom(entry, parentEntry->second.node->uid, 0, parentEntry->second.node);
        }
    }
    stack.m_current = this;
}

InputBridgeScope::~InputBridgeScope()
{
    m_stack.m_current = m_parent;
}

const InputBridgeScope::EntrySet* InputBridgeScope::uses(const char* identifier) const
{
    const auto found = m_uses.find(identifier);
    return found == m_uses.end() ? nullptr : &found->second;
}

void InputBridgeScope::useEntry(const char* parameter, EntryRef entry)
{
    m_uses[parameter].insert(entry);
}

// Connects the bridge's input on the instance node, under its plain identifier, to the outer
// source.
void InputBridgeScope::feedFrom(
    EntryRef entry, std::uint32_t sourceUid, std::uint32_t sourceOutputUid, CompNodeStruct* source)
{
    m_instance.inputs.push_back(Connection{entry->second.plainIdentifier, sourceUid, sourceOutputUid, source});
}

void InputBridgeScope::referenceVariable(const std::string& name)
{
    if (name.empty())
        return;
    const char* key = m_stack.pool(name);
    switch (m_mode) {
    case BridgeMode::NodeParameters:
        // Connects the bound node to whatever bridges the named graph input depends on; a name
        // without recorded uses is ignored.
        if (m_node)
            if (const EntrySet* set = uses(key))
                for (const EntryRef& entry : *set)
                    connectBridge(*m_node, entry->second);
        return;
    case BridgeMode::GraphParameters:
        // Bridges used by the graph's own parameters go to m_forward. ScopedNodeBinding connects
        // those to each node bound afterwards, and deeper scopes repeat them.
        if (const EntrySet* set = uses(key))
            m_forward.insert(set->begin(), set->end());
        return;
    case BridgeMode::InstanceParameters:
        break;
    }
    // Uses are recorded under the bound parameter, so without one there is nothing to record.
    if (!m_parameter)
        return;
    if (key[0] == '#') {
        // A value input of the instance node, fed exactly like the input it
        // bridges.
        EntryRef entry = m_entries.find(key);
        if (entry == m_entries.end()) {
            // The type comes from the input value and the source from the connection; if either is
            // missing, no bridge is made.
            const auto value = m_instance.inputValues.find(key);
            const Connection* feed = m_instance.findInputConnection(key);
            if (value == m_instance.inputValues.end() || !feed)
                return;
            const Connection copy = *feed; // the feed below may reallocate the connections
            entry = createBridge(key, value->second.type);
            feedFrom(entry, copy.sourceUid, copy.sourceOutputUid, copy.source);
        }
        useEntry(m_parameter, entry);
        return;
    }
    // A graph input of the enclosing graph: bridge what that input depends on,
    // one level down.
    if (!m_parent)
        return;
    const EntrySet* parentSet = m_parent->uses(key);
    if (!parentSet)
        return;
    for (const EntryRef& parentEntry : *parentSet) {
        const char* parentKey = parentEntry->second.plainIdentifier;
        // The parent's plain identifier serves as key, so several parameters that depend on the
        // same outer bridge share one bridge here.
        EntryRef entry = m_entries.find(parentKey);
        if (entry == m_entries.end()) {
            CompNodeStruct* parentNode = parentEntry->second.node;
            entry = createBridge(parentKey, parentNode->type);
            feedFrom(entry, parentNode->uid, 0, parentNode);
        }
        useEntry(m_parameter, entry);
    }
}

// The graph input exists already, so only its node and entry are made. The entry is recorded under
// the input's own identifier, where later references to that name find it.
void InputBridgeScope::registerBridgeInput(ParamInputStruct& input)
{
    // The node is made before the lookup: a repeated identifier leaves a node
    // without entry.
    CompNodeStruct* node = createBridgeNode(input);
    EntryRef entry = m_entries.find(input.identifier);
    if (entry == m_entries.end())
        entry = m_entries.emplace(input.identifier, BridgeEntry{node, input.identifier, input.identifier}).first;
    useEntry(entry->second.plainIdentifier, entry);
}

InputBridgeScope::EntryRef InputBridgeScope::createBridge(const char* key, std::uint32_t typeBits)
{
    GraphStruct& graph = *m_instance.instancedGraph;
    const char* valueIdentifier = m_stack.pool(bridgeIdentifierOf(key));

    ParamInputStructPtr input(new ParamInputStruct);
    input->graph = &graph;
    input->index = static_cast<int>(static_cast<std::uint32_t>(graph.inputs.size()));
    input->uid = graph.makeFreeUid(static_cast<std::uint32_t>(input->index));
    // The graph input is named without the '#', while nodes inside the graph receive the bridge
    // under the name that includes it.
    input->identifier = valueIdentifier + 1;
    input->type = typeBits;
    // Bridged values have engine codes; a type without one keeps 0 (never
    // reached).
    input->engineType = engineTypeOf(typeBits).value_or(0);
    input->showAsPin = true;
    graph.inputs.emplace(input->uid, input);
    CompNodeStruct* node = createBridgeNode(*input);

    const auto [entry, inserted] = m_entries.emplace(key, BridgeEntry{node, valueIdentifier, valueIdentifier + 1});
    (void)inserted; // an existing entry stays; the input and node stay in the graph
    return entry;
}

// The node takes the uid of its input. graph.inputNodes holds the owning pointer; the returned raw
// pointer depends on it.
CompNodeStruct* InputBridgeScope::createBridgeNode(ParamInputStruct& input)
{
    GraphStruct& graph = *m_instance.instancedGraph;
    boost::intrusive_ptr<CompNodeStruct> node(new CompNodeStruct(m_stack.commonParameters()));
    node->kind = CompNodeStruct::InputBridge;
    node->uid = input.uid;
    node->bridgeUid = input.uid;
    node->type = input.type;
    node->graph = &graph;
    graph.nodeByUid.emplace(node->uid, node.get());
    graph.inputNodes.push_back(node);
    return node.get();
}

// The result of emplace guards the connection: a node that refers to the same bridge repeatedly is
// connected once.
void connectBridge(CompNodeStruct& node, const BridgeEntry& entry)
{
    const bool inserted
        = node.inputValues.emplace(entry.valueInputIdentifier, InputValueEntry{entry.node->type, 0}).second;
    if (inserted)
        node.inputs.push_back(Connection{entry.valueInputIdentifier, entry.node->uid, 0, entry.node});
}

// Remembers the scope, so that the destructor resets the same one even if another scope is current
// by then.
ScopedBridgeMode::ScopedBridgeMode(InputBridgeStack& stack, BridgeMode mode)
    : m_scope(stack.currentScope())
{
    if (m_scope)
        m_scope->m_mode = mode;
}

// Returns to NodeParameters and not to the mode found before, so these guards are not meant to
// nest within one scope.
ScopedBridgeMode::~ScopedBridgeMode()
{
    if (m_scope)
        m_scope->m_mode = BridgeMode::NodeParameters;
}

ScopedParameterBinding::ScopedParameterBinding(InputBridgeStack& stack, const std::string& identifier)
    : m_scope(stack.currentScope())
{
    // m_parameter is a bare pointer, so the name is pooled to outlive the caller's string.
    if (m_scope)
        m_scope->m_parameter = stack.pool(identifier);
}

ScopedParameterBinding::~ScopedParameterBinding()
{
    if (m_scope)
        m_scope->m_parameter = nullptr;
}

ScopedNodeBinding::ScopedNodeBinding(InputBridgeStack& stack, CompNodeStruct* node)
    : m_scope(stack.currentScope())
{
    if (!m_scope)
        return;
    m_scope->m_node = node;
    // Forwarded bridges are connected as soon as a node is bound, whether or not its parameters
    // refer to them.
    if (node)
        for (const InputBridgeScope::EntryRef& entry : m_scope->m_forward)
            connectBridge(*node, entry->second);
}

ScopedNodeBinding::~ScopedNodeBinding()
{
    if (m_scope)
        m_scope->m_node = nullptr;
}

// Clearing m_current makes references and registrations have no effect until the guard ends. A
// scope opened meanwhile has no parent and so forwards nothing.
ScopedBridgeSuspension::ScopedBridgeSuspension(InputBridgeStack& stack)
    : m_stack(stack)
    , m_saved(stack.m_current)
{
    stack.m_current = nullptr;
}

ScopedBridgeSuspension::~ScopedBridgeSuspension()
{
    m_stack.m_current = m_saved;
}

} // namespace Zelk::Cooker::Detail
