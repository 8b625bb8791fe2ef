/*
 * Walks the pass context's finished tables and hands an OutputMapBuilder the slot or value of each
 * input and the global index of each node, skipping entries without a row. With no graph key the
 * pass returns false and leaves out as it was.
 */
#include "linker/passes/PassContext.h"
#include "package/io/assembly/AssemblyReader.h"

namespace Dyx::Linker::Detail {

bool PassContext::writeOutputMap(std::string& out)
{
    if (graphKeys.empty())
        return false;
    OutputMapBuilder builder(graphKeys);
    for (const auto& [uid, input] : inputs) {
        if (input.row < 0)
            continue;
        const uint32_t row = uint32_t(input.row);
        // followInput sets Bound together with Follows, so this test must come first. Its uid then
        // names the followed input, whose slot is the one written.
        if (input.flags & InputEntry::Follows) {
            const InputEntry* followed = findInput(input.uid);
            builder.setInputIndex(row, input.index, followed ? followed->slot : input.slot);
        } else if (input.flags & InputEntry::Bound) {
            const std::vector<uint32_t> users(input.users.begin(), input.users.end());
            builder.setInputValue(row, input.index, input.value.data(), Dyx::Vuv::inputComponentCount(input.type),
                                  users);
        } else {
            builder.setInputIndex(row, input.index, input.slot);
        }
    }
    for (const NodeEntry& node : nodes) {
        if (node.row >= 0 && node.globalIndex != 0xFFFFFFFF)
            builder.setNodeSlot(uint32_t(node.row), node.localIndex, node.globalIndex);
    }
    builder.write(out);
    return true;
}

} // namespace Dyx::Linker::Detail
