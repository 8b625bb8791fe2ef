#include "linker/api/LinkerRecords.h"
#include "linker/dyncl/translation/FunctionContext.h"
#include "linker/passes/PassContext.h"
#include "linker/records/NodeWriter.h"
#include "package/io/assembly/AssemblyReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Dyx::Linker::Detail {

namespace {

constexpr uint32_t IntakeSkippedInput = 0xFFFF;
constexpr uint32_t IntakeTypeTwoWords = 5;

uint32_t intakeReadWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A bitmap compositing node carries data sized for its header: it cannot be scaled down.
bool intakeIsBitmapCompositing(uint32_t header)
{
    return (header & 0xFE) == 0x20 && (header & 0x3F000000) != 0;
}

} // namespace

uint32_t clampNodeSize(uint32_t header, uint32_t limit, LinkSettings& settings)
{
    if (limit == 0)
        return header;
    const uint32_t maxExponent = uint32_t(std::bit_width(limit) - 1);
    const uint32_t w = (header >> 8) & 0xF;
    const uint32_t h = (header >> 12) & 0xF;
    if (maxExponent >= w && maxExponent >= h)
        return header;
    if (intakeIsBitmapCompositing(header)) {
        settings.addMessage(0, NodeSizeLimitExceeded, "bitmap compositing node size exceed limit, cannot scale down");
        return header;
    }
    return (header & ~uint32_t(0xFF00)) | (std::min(w, maxExponent) << 8) | (std::min(h, maxExponent) << 12);
}

void PassContext::takeGraph(Dyx::Vuv::LoadedDefinition& graph, uint32_t setIndex, Api::LinkStatistics& statistics)
{
    beginGraph();
    const uint32_t base = uint32_t(nodes.size());
    const Dyx::Vuv::AssemblyDefinition& definition = graph.definition;
    const Dyx::Vuv::DefinitionVariant& set = definition.variants.at(setIndex);

    int32_t row = -1;
    if (graph.tag != 0) {
        row = int32_t(graphKeys.size());
        graphKeys.push_back(OutputMapKey{graph.contentId, uint32_t(graph.index), setIndex, graph.tag,
                                         uint32_t(set.nodes.size()), uint32_t(definition.inputs.size())});
    }

    for (size_t i = 0; i < set.outputs.size(); ++i) {
        const Dyx::Vuv::OutputDesc& d = set.outputs[i];
        const uint32_t uid = definition.outputs.at(i);
        outputs[uid] = OutputEntry{d.kind, d.format, base + d.node, uid,
                                   d.flag ? OutputEntry::Exported | OutputEntry::Flagged : OutputEntry::Exported};
    }

    const uint8_t* values = set.inputValues;
    for (size_t n = 0; n < definition.inputs.size(); ++n) {
        const Dyx::Vuv::InputDesc& record = definition.inputs[n];
        if (record.type == IntakeSkippedInput)
            continue;
        InputEntry& input = inputs[record.uid];
        input.type = record.type;
        input.uid = record.uid;
        input.slot = InputEntry::NoSlot;
        input.flags = 0;
        input.index = uint32_t(n);
        input.row = row;
        input.value = {};
        const bool hasWords = Dyx::Vuv::inputTypeHasValue(record.type) ||
                              (record.type == IntakeTypeTwoWords && graph.formatVersion > 7);
        if (!hasWords)
            continue;
        const uint32_t count = record.type == IntakeTypeTwoWords ? 4 : Dyx::Vuv::inputComponentCount(record.type);
        for (uint32_t k = 0; k < count; ++k, values += 4)
            input.value[k] = intakeReadWord(values);
        if (record.type == IntakeTypeTwoWords)
            continue;
        auto host = inputValues->find(record.uid);
        if (host == inputValues->end())
            continue;
        input.flags = (input.flags & ~InputEntry::Follows) | InputEntry::Bound;
        if (host->second.useDefault == 0)
            std::copy_n(host->second.words.begin(), count, input.value.begin());
    }

    nodes.resize(base + set.nodes.size());
    const uint32_t limit = settings->option(2);
    VariableTable variables;
    for (uint32_t i = 0; i < set.nodes.size(); ++i) {
        const uint8_t* p = set.nodes[i];
        NodeEntry& entry = nodes[base + i];
        entry.flags = 0;
        entry.header = clampNodeSize(intakeReadWord(p), limit, *settings);
        entry.globalIndex = base + i;
        entry.localIndex = i;
        entry.row = row;

        nodeScratch.reset();
        DynCl::FunctionContext context(base, i, *this, *graph.unpacked, definition, variables, graph.formatVersion);
        {
            NodeWriter writer(context);
            writer.translate(p + 4, statistics);
            writer.finish();
        }
        std::vector<uint32_t>& read = *context.dependencies;
        if (!read.empty()) {
            std::sort(read.begin(), read.end());
            for (uint32_t d : read) {
                if (entry.dependencies.empty() || entry.dependencies.back() != d)
                    entry.dependencies.push_back(d);
            }
            entry.flags &= ~uint32_t(0x40);
        }
        context.writer.close();
    }
    dropVariableFunctions(functionTable);
}

} // namespace Dyx::Linker::Detail
