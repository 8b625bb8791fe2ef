#include "linker/passes/FunctionTable.h"

#include "linker/output/Piece.h"

namespace Dyx::Linker::Detail {

bool FunctionKey::operator==(const FunctionKey& other) const
{
    // A block naming a renamed uid means something else in another graph.
    if (graph != other.graph && (remapped() || other.remapped()))
        return false;
    return code == other.code && seed == other.seed && seedPending == other.seedPending && inputs == other.inputs;
}

size_t FunctionKeyHash::operator()(const FunctionKey& key) const
{
    auto addRun = [](uint64_t s, const FunctionRun& run) {
        s = hashCombine(s, fnv1a(run.bytes.data(), run.bytes.size()));
        s = hashCombine(s, fnv1a(&run.word, sizeof run.word));
        const uint8_t remapped = run.remapped ? 1 : 0;
        return hashCombine(s, fnv1a(&remapped, 1));
    };
    uint64_t s = addRun(0, key.code);
    s = addRun(s, key.seed);
    const uint8_t pending = key.seedPending ? 1 : 0;
    s = hashCombine(s, fnv1a(&pending, 1));
    s = hashCombine(s, fnv1a(key.inputs.data(), key.inputs.size() * sizeof(uint32_t)));
    // Equal keys of different graphs are one function unless a block is remapped.
    if (key.remapped())
        s = hashCombine(s, fnv1a(&key.graph, sizeof key.graph));
    return size_t(s);
}

void dropVariableFunctions(FunctionTable& table)
{
    std::erase_if(table, [](const auto& item) { return !item.second.uses.variableAccesses.empty(); });
}

} // namespace Dyx::Linker::Detail
