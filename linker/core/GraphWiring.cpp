// The graph wiring operations of the linker core: connections between graphs, input values
// and aliases, composed outputs, output selection and output formats. They only fill the
// core's tables; the link turns them into pass work.
#include "linker/core/LinkerCore.h"

#include <algorithm>
#include <vector>

namespace Dyx::Linker::Detail {

namespace {

constexpr uint32_t WiringImageKind = 5;

bool wiringHoldsOutput(const Dyx::Vuv::LoadedDefinition& graph, uint32_t uid)
{
    const std::vector<uint32_t>& outputs = graph.definition.outputs;
    return std::find(outputs.begin(), outputs.end(), uid) != outputs.end();
}

const Dyx::Vuv::InputDesc* wiringFindInput(const Dyx::Vuv::LoadedDefinition& graph, uint32_t uid)
{
    for (const Dyx::Vuv::InputDesc& input : graph.definition.inputs)
        if (input.uid == uid)
            return &input;
    return nullptr;
}

// Rewrites the format of output uid in every description set of the graph; false at the
// first set whose description is not an image (the sets before it keep their change).
bool wiringRewriteFormat(Dyx::Vuv::LoadedDefinition& graph, uint32_t uid, int32_t high, int32_t low)
{
    const std::vector<uint32_t>& outputs = graph.definition.outputs;
    const size_t index = size_t(std::find(outputs.begin(), outputs.end(), uid) - outputs.begin());
    for (Dyx::Vuv::DefinitionVariant& set : graph.definition.variants) {
        if (index >= set.outputs.size() || set.outputs[index].kind != WiringImageKind)
            return false;
        Dyx::Vuv::OutputDesc& output = set.outputs[index];
        const uint32_t lowPart = low >= 0 ? uint32_t(low) : output.format;
        output.format = (lowPart & 0xF) | (uint32_t(high) << 4);
    }
    return true;
}

} // namespace

bool LinkerCore::dependsOn(const Dyx::Vuv::LoadedDefinition* graph, const Dyx::Vuv::LoadedDefinition* on) const
{
    // Depth first over the connection records; the records never form a cycle.
    std::vector<const Dyx::Vuv::LoadedDefinition*> pending{graph};
    while (!pending.empty()) {
        const Dyx::Vuv::LoadedDefinition* current = pending.back();
        pending.pop_back();
        if (current == on)
            return true;
        const auto records = m_connections.find(current);
        if (records == m_connections.end())
            continue;
        for (auto it = records->second.rbegin(); it != records->second.rend(); ++it)
            pending.push_back(it->source);
    }
    return false;
}

int LinkerCore::connect(uint32_t inputUid, uint32_t outputUid)
{
    if (m_graphs.definitions.empty())
        return Api::NeedsLinker;
    const Dyx::Vuv::LoadedDefinition* source = nullptr;
    const Dyx::Vuv::LoadedDefinition* consumer = nullptr;
    for (const auto& graph : m_graphs.definitions) {
        if (!source && wiringHoldsOutput(*graph, outputUid))
            source = graph.get();
        if (!consumer && wiringFindInput(*graph, inputUid))
            consumer = graph.get();
        if (source && consumer)
            break;
    }
    if (!source || !consumer)
        return Api::NeedsLinker;
    if (source == consumer)
        return Api::SameGraph;
    if (m_boundInputs.count(inputUid))
        return Api::InputAlreadyBound;
    if (dependsOn(source, consumer))
        return Api::GraphCycle;
    m_connections[consumer].push_back(GraphConnection{inputUid, source, outputUid});
    m_boundInputs.insert(inputUid);
    return Api::Success;
}

void LinkerCore::storeInputValue(uint32_t inputUid, const std::array<uint32_t, 4>* words)
{
    InputValue value;
    value.useDefault = words ? 0 : 1;
    if (words)
        value.words = *words;
    m_inputValues.emplace(inputUid, value);
    m_boundInputs.insert(inputUid);
}

int LinkerCore::setInputValue(uint32_t inputUid, const std::array<uint32_t, 4>* words)
{
    if (m_boundInputs.count(inputUid))
        return Api::InputAlreadyBound;
    const Dyx::Vuv::InputDesc* input = nullptr;
    for (const auto& graph : m_graphs.definitions)
        if ((input = wiringFindInput(*graph, inputUid)))
            break;
    if (!input)
        return Api::NeedsLinker;
    if (!Dyx::Vuv::inputTypeHasValue(input->type))
        return Api::InputTakesNoValue;
    storeInputValue(inputUid, words);
    // The inputs that follow this one take the same value and follow it no more.
    for (auto alias = m_inputAliases.begin(); alias != m_inputAliases.end();) {
        if (alias->second == inputUid) {
            storeInputValue(alias->first, words);
            alias = m_inputAliases.erase(alias);
        } else {
            ++alias;
        }
    }
    return Api::Success;
}

int LinkerCore::aliasInput(uint32_t inputUid, uint32_t followerUid)
{
    if (m_boundInputs.count(inputUid) || m_boundInputs.count(followerUid))
        return Api::InputAlreadyBound;
    std::optional<uint32_t> followedType;
    std::optional<uint32_t> followerType;
    for (const auto& graph : m_graphs.definitions) {
        for (const Dyx::Vuv::InputDesc& input : graph->definition.inputs) {
            if (input.uid == inputUid && !followedType)
                followedType = input.type;
            if (input.uid == followerUid && !followerType)
                followerType = input.type;
            if (!followedType || !followerType)
                continue;
            if (*followedType != *followerType)
                return Api::InputTypesDiffer;
            m_inputAliases.emplace(followerUid, inputUid);
            // Aliases stay one step long: whatever followed the follower follows the input now.
            for (auto& [follower, followed] : m_inputAliases)
                if (followed == followerUid)
                    followed = inputUid;
            m_boundInputs.insert(followerUid);
            return Api::Success;
        }
    }
    return Api::NeedsLinker;
}

std::optional<uint32_t> LinkerCore::addComposedOutput(const Api::ComposedOutputDesc& desc)
{
    if ((desc.explicitChannels == 0 || desc.formatHigh < 0 || desc.formatLow < 0) &&
        !m_outputUids.count(desc.wholeSource))
        return std::nullopt;
    if (desc.explicitChannels != 0) {
        bool anySource = false;
        for (const Api::ChannelSource& channel : desc.channels) {
            if (channel.uid == 0)
                continue;
            if (!m_outputUids.count(channel.uid))
                return std::nullopt;
            anySource = true;
        }
        if (!anySource)
            return std::nullopt;
    }
    const uint32_t uid = m_outputUids.empty() ? 1 : *m_outputUids.rbegin() + 1;
    ComposedOutput record{uid, desc};
    if (desc.explicitChannels == 0) {
        for (uint32_t i = 0; i < 4; ++i) {
            record.desc.channels[i].uid = desc.wholeSource;
            record.desc.channels[i].channel = i;
        }
        record.desc.useRanges = 0;
    }
    m_composedOutputs[uid] = record;
    m_outputUids.insert(uid);
    return uid;
}

bool LinkerCore::selectOutput(bool on, uint32_t uid)
{
    if (!on && uid == 0) {
        m_selectionMode = true;
        m_selectedOutputs.clear();
        return true;
    }
    if (on == m_selectionMode) {
        const bool known = std::any_of(m_graphs.definitions.begin(), m_graphs.definitions.end(),
                                       [uid](const auto& graph) { return wiringHoldsOutput(*graph, uid); });
        if (!known)
            return false;
        m_selectedOutputs.insert(uid);
        return true;
    }
    return m_selectedOutputs.erase(uid) != 0;
}

bool LinkerCore::setOutputFormat(uint32_t outputUid, int32_t high, int32_t low)
{
    for (const auto& graph : m_graphs.definitions)
        if (wiringHoldsOutput(*graph, outputUid) && wiringRewriteFormat(*graph, outputUid, high, low))
            return true;
    return false;
}

std::vector<Dyx::Vuv::LoadedDefinition*> LinkerCore::linkOrder(std::vector<std::pair<uint32_t, uint32_t>>& pairs)
{
    std::set<const Dyx::Vuv::LoadedDefinition*> fed;
    for (const auto& graph : m_graphs.definitions) {
        const auto records = m_connections.find(graph.get());
        if (records == m_connections.end())
            continue;
        for (const GraphConnection& record : records->second) {
            pairs.emplace_back(record.inputUid, record.outputUid);
            fed.insert(record.source);
        }
        // A graph whose inputs take outputs of other graphs is not listed in the output map.
        graph->tag = 0;
    }

    std::vector<Dyx::Vuv::LoadedDefinition*> order;
    order.reserve(m_graphs.definitions.size());
    std::set<const Dyx::Vuv::LoadedDefinition*> visited;
    // Post-order walk with an explicit stack: sources before their readers.
    struct Frame
    {
        Dyx::Vuv::LoadedDefinition* graph;
        size_t next;
    };
    std::vector<Frame> stack;
    for (const auto& root : m_graphs.definitions) {
        if (fed.count(root.get()) || !visited.insert(root.get()).second)
            continue;
        stack.push_back(Frame{root.get(), 0});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const auto records = m_connections.find(frame.graph);
            const size_t count = records == m_connections.end() ? 0 : records->second.size();
            if (frame.next < count) {
                auto* source = const_cast<Dyx::Vuv::LoadedDefinition*>(records->second[frame.next++].source);
                if (visited.insert(source).second)
                    stack.push_back(Frame{source, 0});
                continue;
            }
            order.push_back(frame.graph);
            stack.pop_back();
        }
    }
    return order;
}

} // namespace Dyx::Linker::Detail
