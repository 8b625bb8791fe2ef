#include "cooker/writers/AssemblyQueries.h"

#include "cooker/CookerLog.h"
#include "cooker/records/CachedValues.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/GraphStruct.h"
#include "core/log/Log.h"

#include <boost/variant/get.hpp>

#include <algorithm>
#include <map>
#include <vector>

namespace Zelk::Cooker::Detail {

namespace {

constexpr size_t MaxBoundOutputs = 65536;

const QString RootGraphUrl = QStringLiteral("static");

QString ownerUrl(const GraphStruct* graph)
{
    return graph ? graph->url : QString();
}

} // namespace

uint32_t typeFlagsOfEngineType(uint32_t engineType)
{
    switch (engineType) {
    case 0: return 256;
    case 1: return 512;
    case 2: return 1024;
    case 3: return 2048;
    case 4: return 16;
    case 5: return 2;
    case 6: return 16384;
    case 7: return 32768;
    case 8: return 32;
    case 9: return 64;
    case 10: return 128;
    case 255: return 1;
    default: return 0;
    }
}

bool getInputDescriptions(const GraphStruct& root, QList<InputDescription>& out, const std::string& graphUrl)
{
    const QString filter = QString::fromStdString(graphUrl);
    std::vector<const ParamInputStruct*> global;
    std::map<QString, std::vector<const ParamInputStruct*>> byGraph;
    for (const auto& [uid, input] : root.inputs) {
        const QString url = ownerUrl(input->graph);
        if (url == RootGraphUrl)
            global.push_back(input.get());
        else if (filter.isEmpty() || filter == url)
            byGraph[url].push_back(input.get());
    }
    const auto describe = [&out](const ParamInputStruct& input) {
        InputDescription& description = out.emplace_back();
        description.identifier = input.identifier ? input.identifier : "";
        description.uid = input.uid;
        description.graphUrl = ownerUrl(input.graph);
        description.typeFlags = typeFlagsOfEngineType(input.engineType);
        if (input.defaultValue)
            description.defaultValue = input.defaultValue->value;
    };
    for (const ParamInputStruct* input : global)
        describe(*input);
    for (auto& [url, inputs] : byGraph) {
        std::stable_sort(inputs.begin(), inputs.end(),
                         [](const ParamInputStruct* a, const ParamInputStruct* b) { return a->index < b->index; });
        for (const ParamInputStruct* input : inputs)
            describe(*input);
    }
    return true;
}

std::vector<BoundOutput> bindOutputs(const GraphStruct& root)
{
    std::vector<BoundOutput> bound;
    size_t count = 0;
    for (const OutputNodeEntry& entry : root.outputNodes) {
        if (++count > MaxBoundOutputs) {
            cookerLog.error(QStringLiteral("Bindings: Maximum output count reach"));
            break;
        }
        if (!entry.output) {
            cookerLog.error(QStringLiteral("Bindings: Cannot find output desc"));
            continue;
        }
        BoundOutput output;
        try {
            output.sizeLog2 = cachedInt2(*entry.node, "outputsize");
        } catch (const boost::bad_get&) {
            cookerLog.error(QStringLiteral("Bindings: Cannot find the output size of output %1").arg(entry.output->uid));
            continue;
        }
        output.uid = uint32_t(entry.requestedOutput);
        output.output = entry.output;
        output.dynamicSize = cachedIsDynamic(*entry.node, "outputsize");
        output.node = entry.node.get();
        bound.push_back(output);
    }
    return bound;
}

bool getOutputDescriptions(const GraphStruct& root, QList<OutputDescription>& out)
{
    std::map<QString, std::vector<BoundOutput>> byGraph;
    for (const BoundOutput& output : bindOutputs(root))
        byGraph[ownerUrl(output.output->graph)].push_back(output);
    for (auto& [url, bound] : byGraph) {
        std::stable_sort(bound.begin(), bound.end(),
                         [](const BoundOutput& a, const BoundOutput& b) { return a.output->index < b.output->index; });
        for (const BoundOutput& item : bound) {
            const GraphOutputStruct& output = *item.output;
            OutputDescription& description = out.emplace_back();
            description.identifier = output.identifier ? output.identifier : "";
            description.uid = item.uid;
            description.graphUrl = url;
            description.typeFlags = output.type;
            description.format = output.format;
            description.width = item.sizeLog2[0] >= 0 && item.sizeLog2[0] < 32 ? 1u << item.sizeLog2[0] : 0;
            description.height = item.sizeLog2[1] >= 0 && item.sizeLog2[1] < 32 ? 1u << item.sizeLog2[1] : 0;
            description.mipmaps = output.mipmaps;
            description.dynamicSize = item.dynamicSize;
        }
    }
    return true;
}

} // namespace Zelk::Cooker::Detail
