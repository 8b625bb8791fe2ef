#pragma once

#include "linker/api/LinkerRecords.h"
#include "linker/core/LinkSettings.h"
#include "qlm/io/assembly/AssemblyReader.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace Dyx::Linker::Detail {

class ByteBuffer;

// A value given to an input by the host: useDefault set when no value was passed.
struct InputValue
{
    uint8_t useDefault = 1;
    std::array<uint32_t, 4> words{};
};

using InputValueTable = std::map<uint32_t, InputValue>;

// The graphs and tables collected for one link, from the first input after a handle's
// creation or last link up to the link.
class LinkerCore
{
public:
    LinkerCore(uint32_t platform, const uint64_t* options, Callbacks* callbacks);

    // Reads one assembly, refuses a damaged one, and makes the uids of its graphs unique.
    bool addAssembly(const uint8_t* data, uint64_t size, uint32_t tag);

    // Links every graph taken in into destination and writes the output description.
    // False when no linked buffer was written (the messages say why).
    bool link(ByteBuffer& destination, std::string& description);

    LinkSettings& settings() { return m_settings; }
    const Dyx::Vuv::DefinitionList& graphs() const { return m_graphs; }
    uint32_t lastVersion() const { return m_lastVersion; }
    const std::set<uint32_t>& outputUids() const { return m_outputUids; }
    const std::set<uint32_t>& inputUids() const { return m_inputUids; }
    const std::map<uint32_t, uint32_t>& inputAliases() const { return m_inputAliases; }
    const std::set<uint32_t>& boundInputs() const { return m_boundInputs; }
    const InputValueTable& inputValues() const { return m_inputValues; }
    const Api::LinkStatistics& statistics() const { return m_statistics; }

private:
    void resolveCollisions(Dyx::Vuv::LoadedDefinition& graph);
    void reset();

    Dyx::Vuv::DefinitionList m_graphs;
    uint32_t m_lastVersion = 0;
    LinkSettings m_settings;
    std::map<uint32_t, uint32_t> m_inputAliases;
    InputValueTable m_inputValues;
    std::set<uint32_t> m_boundInputs;
    std::set<uint32_t> m_outputUids;
    std::set<uint32_t> m_inputUids;
    Api::LinkStatistics m_statistics{};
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
