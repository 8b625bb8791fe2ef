#pragma once
// The graphs, wiring tables and input values collected for one link, and the link driver.

#include "linker/api/LinkerRecords.h"
#include "linker/core/LinkSettings.h"
#include "package/io/assembly/AssemblyReader.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Dyx::Linker::Detail {

class ByteBuffer;

// A value given to an input by the host: useDefault set when no value was passed.
struct InputValue
{
    uint8_t useDefault = 1;
    std::array<uint32_t, 4> words{};
};

using InputValueTable = std::map<uint32_t, InputValue>;

// An output added by the host, composed from channels of other outputs.
struct ComposedOutput
{
    uint32_t uid = 0;
    Api::ComposedOutputDesc desc{};
};

// Input inputUid of a consuming graph takes output outputUid of the source graph.
struct GraphConnection
{
    uint32_t inputUid = 0;
    const Dyx::Vuv::LoadedDefinition* source = nullptr;
    uint32_t outputUid = 0;
};

// The graphs and tables collected for one link, from the first input after a handle's
// creation or last link up to the link.
class LinkerCore
{
public:
    LinkerCore(uint32_t platform, const uint64_t* options, Callbacks* callbacks);

    // Reads one assembly, refuses a damaged one, and makes the uids of its graphs unique.
    [[nodiscard]] bool addAssembly(const uint8_t* data, uint64_t size, uint32_t tag);

    // Graph wiring (result codes of the C interface; false: refused).
    [[nodiscard]] int connect(uint32_t inputUid, uint32_t outputUid);
    [[nodiscard]] int setInputValue(uint32_t inputUid, const std::array<uint32_t, 4>* words);
    [[nodiscard]] int aliasInput(uint32_t inputUid, uint32_t followerUid);
    [[nodiscard]] std::optional<uint32_t> addComposedOutput(const Api::ComposedOutputDesc& desc);
    // on false with uid 0: no output is kept until outputs are turned on again.
    [[nodiscard]] bool selectOutput(bool on, uint32_t uid);
    [[nodiscard]] bool setOutputFormat(uint32_t outputUid, int32_t high, int32_t low);

    // Links every graph taken in into destination and writes the output description.
    // False when no linked buffer was written (the messages say why).
    [[nodiscard]] bool link(ByteBuffer& destination, std::string& description);

    LinkSettings& settings() { return m_settings; }
    const Dyx::Vuv::DefinitionList& graphs() const { return m_graphs; }
    uint32_t lastVersion() const { return m_lastVersion; }
    const std::set<uint32_t>& outputUids() const { return m_outputUids; }
    const std::set<uint32_t>& inputUids() const { return m_inputUids; }
    const std::map<uint32_t, uint32_t>& inputAliases() const { return m_inputAliases; }
    const std::set<uint32_t>& boundInputs() const { return m_boundInputs; }
    const InputValueTable& inputValues() const { return m_inputValues; }
    const std::map<uint32_t, ComposedOutput>& composedOutputs() const { return m_composedOutputs; }
    bool selectionMode() const { return m_selectionMode; }
    const std::set<uint32_t>& selectedOutputs() const { return m_selectedOutputs; }
    const Api::LinkStatistics& statistics() const { return m_statistics; }

private:
    void resolveCollisions(Dyx::Vuv::LoadedDefinition& graph);
    void reset();
    bool dependsOn(const Dyx::Vuv::LoadedDefinition* graph, const Dyx::Vuv::LoadedDefinition* on) const;
    void storeInputValue(uint32_t inputUid, const std::array<uint32_t, 4>* words);
    // The graphs in link order: every source graph before the graphs that read it.
    std::vector<Dyx::Vuv::LoadedDefinition*> linkOrder(std::vector<std::pair<uint32_t, uint32_t>>& pairs);

    Dyx::Vuv::DefinitionList m_graphs;
    uint32_t m_lastVersion = 0;
    LinkSettings m_settings;
    std::map<uint32_t, uint32_t> m_inputAliases;
    InputValueTable m_inputValues;
    std::set<uint32_t> m_boundInputs;
    std::set<uint32_t> m_outputUids;
    std::set<uint32_t> m_inputUids;
    Api::LinkStatistics m_statistics{};
    std::map<uint32_t, ComposedOutput> m_composedOutputs;
    bool m_selectionMode = false;
    std::set<uint32_t> m_selectedOutputs;
    // Per consuming graph, records in call order. The link walks the consumers in the order
    // they were added, so the order of the pairs does not depend on addresses.
    std::map<const Dyx::Vuv::LoadedDefinition*, std::vector<GraphConnection>> m_connections;
};

// The front a handle keeps between its first input and the link.
struct Linker
{
    Linker(uint32_t platform, const uint64_t* options, Callbacks* callbacks)
        : core(platform, options, callbacks)
    {
    }
    LinkerCore core;
    Api::LinkStatistics statistics{};
};

} // namespace Dyx::Linker::Detail
