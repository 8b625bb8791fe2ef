// Hostile compiled assemblies through the compiled-graph import: reading the assembly and
// rebuilding the graph of its first entry must neither crash nor throw; damage is refused.
#include "cooker/import/AssemblyDocument.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/nodes/Filters.h"
#include "package/nodes/functions/Functions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Size 0 would ask the reader to take the size from the header.
    if (size == 0)
        return 0;
    namespace D = Zelk::QLMData::Desc;
    using namespace Zelk::Cooker::Detail;
    static const D::Filters filters;
    static const D::Functions functions;
    static const D::ParametersSet* common =
        Zelk::QLMDataControl::DataDescAccessor::instance()->getBaseParameters().get();
    try {
        AssemblyDocument document(filters, functions, nullptr, data, size);
        if (document.empty())
            return 0;
        GraphStruct graph(common);
        for (const std::uint32_t uid : document.entries.definitions.front()->definition.outputs) {
            GraphOutputStructPtr output(new GraphOutputStruct);
            output->graph = &graph;
            output->uid = uid;
            graph.outputs.push_back(output);
        }
        document.wantedFormats[graph.outputs.empty() ? 0 : graph.outputs.front()->uid] = 1;
        document.rebuildGraph(graph, 0);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the import let an exception escape: %s\n", error.what());
        std::abort();
    }
    return 0;
}
