#include "linker/core/AssemblyValidation.h"

#include "package/io/assembly/AssemblyReader.h"

#include <cstring>

namespace Dyx::Linker::Detail {

std::string findAssemblyDamage(const Dyx::Vuv::LoadedDefinition& graph)
{
    const Dyx::Vuv::UnpackedData& unpacked = *graph.unpacked;
    const Dyx::Vuv::AssemblyDefinition& definition = graph.definition;
    for (const Dyx::Vuv::InputDesc& input : definition.inputs) {
        if (input.type > 10 && input.type != 0xFFFF)
            return "input " + std::to_string(input.uid) + " has the unknown type " + std::to_string(input.type);
    }
    for (size_t v = 0; v < definition.variants.size(); ++v) {
        const Dyx::Vuv::DefinitionVariant& variant = definition.variants[v];
        const std::string where = "output set " + std::to_string(v) + ": ";
        if (variant.outputs.size() != definition.outputs.size())
            return where + "the output descriptions do not match the outputs";
        for (size_t i = 0; i < variant.nodes.size(); ++i) {
            const uint64_t offset = uint64_t(variant.nodes[i] - unpacked.data);
            if (variant.nodes[i] < unpacked.data || !unpacked.contains(offset, 4))
                return where + "node " + std::to_string(i) + " has no header inside the data block";
            uint32_t header;
            std::memcpy(&header, variant.nodes[i], 4);
            if ((header & 0xFF) > MaxNodeKind)
                return where + "node " + std::to_string(i) + " has the unknown kind " + std::to_string(header & 0xFF);
        }
        for (size_t i = 0; i < variant.outputs.size(); ++i) {
            // The engine knows outputs of the value kinds 0-5 and 8-10 only.
            const uint32_t kind = variant.outputs[i].kind;
            if (kind > 10 || kind == 6 || kind == 7)
                return where + "output " + std::to_string(definition.outputs[i]) + " has the unknown kind " +
                       std::to_string(kind);
            if (variant.outputs[i].node >= variant.nodes.size())
                return where + "output " + std::to_string(definition.outputs[i]) + " names node " +
                       std::to_string(variant.outputs[i].node) + " of " + std::to_string(variant.nodes.size());
        }
    }
    return {};
}

} // namespace Dyx::Linker::Detail
