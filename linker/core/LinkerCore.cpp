#include "linker/core/LinkerCore.h"

#include "linker/core/AssemblyValidation.h"
#include "linker/core/Callbacks.h"
#include "linker/core/LinkFailure.h"
#include "linker/output/ByteBuffer.h"
#include "linker/output/PieceWriter.h"
#include "linker/passes/PassContext.h"

#include <iterator>
#include <utility>
#include <memory>
#include <vector>

namespace Dyx::Linker::Detail {

namespace {

// Input uids 0x80000000 to 0x8000000F are reserved and never handed out.
constexpr uint32_t ReservedInputBase = 0x80000000;
constexpr uint32_t FirstFreeInputAfterReserved = 0x80000010;

} // namespace

LinkerCore::LinkerCore(uint32_t platform, const uint64_t* options, Callbacks* callbacks)
    : m_settings(platform, options, callbacks)
{
}

bool LinkerCore::addAssembly(const uint8_t* data, uint64_t size, uint32_t tag)
{
    const size_t before = m_graphs.definitions.size();
    bool ok = Dyx::Vuv::readAssembly(m_graphs, m_settings.messages(), data, size, tag);
    m_lastVersion = m_graphs.formatVersion;
    auto first = std::next(m_graphs.definitions.begin(), std::ptrdiff_t(before));
    // Assemblies also come from archives: one that translation could not trust is refused
    // as a whole, before any of its uids joins the tables.
    for (auto it = first; ok && it != m_graphs.definitions.end(); ++it) {
        const std::string damage = findAssemblyDamage(**it);
        if (!damage.empty()) {
            m_settings.addMessage(2, Dyx::Vuv::CorruptAssembly,
                                  "Corrupt assembly file: graph " + std::to_string((*it)->index) + ", " + damage);
            ok = false;
        }
    }
    if (!ok) {
        m_graphs.definitions.erase(first, m_graphs.definitions.end());
        return false;
    }
    for (auto it = first; it != m_graphs.definitions.end(); ++it)
        resolveCollisions(**it);
    return true;
}

void LinkerCore::resolveCollisions(Dyx::Vuv::LoadedDefinition& graph)
{
    Dyx::Vuv::AssemblyDefinition& definition = graph.definition;
    for (size_t i = 0; i < definition.outputs.size(); ++i) {
        const uint32_t uid = definition.outputs[i];
        if (m_outputUids.insert(uid).second)
            continue;
        const uint32_t renamed = *m_outputUids.rbegin() + 1;
        if (!m_settings.callbacks() || !m_settings.callbacks()->report(0, uid, renamed))
            m_settings.addMessage(0, OutputUidCollision, "not handled output UID collision");
        definition.renameOutput(i, renamed);
        m_outputUids.insert(renamed);
    }
    const uint32_t option3 = m_settings.option(3);
    for (Dyx::Vuv::InputDesc& input : definition.inputs) {
        const uint32_t uid = input.uid;
        if (m_inputUids.insert(uid).second)
            continue;
        uint32_t renamed = *m_inputUids.rbegin() + 1;
        if ((renamed & ~uint32_t(0xF)) == ReservedInputBase)
            renamed = FirstFreeInputAfterReserved;
        const bool shared = (uid == ReservedInputBase && (option3 & 1)) || (uid == ReservedInputBase + 1 && (option3 & 2));
        if (shared) {
            m_inputAliases.emplace(renamed, uid);
            m_boundInputs.insert(renamed);
        } else if (!m_settings.callbacks() || !m_settings.callbacks()->report(1, uid, renamed)) {
            m_settings.addMessage(1, InputUidCollision, "not handled input UID collision");
        }
        definition.renameInput(input, renamed);
        m_inputUids.insert(renamed);
    }
}

bool LinkerCore::link(ByteBuffer& destination, std::string& description)
{
    destination.clear();
    description.clear();
    bool linked = false;
    try {
        // Every input refused: a buffer without graphs would hide that from the host.
        if (m_graphs.definitions.empty())
            throw LinkFailure(LinkIncomplete, "Linker: no graph to link, every input was refused");
        PassContext context(m_settings, m_inputValues);
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        // Every source graph is taken in before the graphs that read it. The assembly data
        // stays until the buffer is laid out: bitmap and key pieces read it then.
        std::vector<std::shared_ptr<Dyx::Vuv::UnpackedData>> assemblyData;
        for (Dyx::Vuv::LoadedDefinition* graph : linkOrder(pairs)) {
            context.takeGraph(*graph, 0, m_statistics);
            assemblyData.push_back(graph->unpacked);
        }
        m_graphs.definitions.clear();
        context.selectOutputs(m_selectionMode, m_selectedOutputs);
        for (const auto& [uid, composed] : m_composedOutputs)
            context.composeOutput(composed);
        for (const auto& [inputUid, outputUid] : pairs)
            context.connect(inputUid, outputUid);
        for (const auto& [follower, followed] : m_inputAliases)
            context.followInput(followed, follower);
        context.emit(destination);
        context.writeOutputMap(description);
        linked = true;
    } catch (const LinkFailure& failure) {
        m_settings.addMessage(2, failure.code(), failure.what());
    } catch (const PieceOverrun& error) {
        // A piece writer caught a write past its reservation: nothing of the buffer is kept.
        m_settings.addMessage(2, LinkIncomplete, std::string("Linker: internal error: ") + error.what());
    } catch (const std::exception& error) {
        // Exhausted containers and missing keys end the link here rather than unwind
        // through the C interface.
        m_settings.addMessage(2, LinkIncomplete, std::string("Linker: internal error: ") + error.what());
    }
    if (!linked) {
        destination.clear();
        description.clear();
    }
    reset();
    return linked;
}

void LinkerCore::reset()
{
    m_graphs.definitions.clear();
    m_connections.clear();
    m_composedOutputs.clear();
    m_selectionMode = false;
    m_selectedOutputs.clear();
    m_inputAliases.clear();
    m_boundInputs.clear();
    m_inputUids.clear();
    m_outputUids.clear();
}

} // namespace Dyx::Linker::Detail
