// Parametrisation graphs of FX-map nodes: data records and nodes linked by uid, with the root
// node the FX-map writer starts from.

#include "cooker/frontend/Frontend.h"

#include "cooker/CookerLog.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/graphs/FxMapGraph.h"

#include <algorithm>
#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

// The FX-map node set of that name in the filter's description; null for any other kind.
const QLMData::Desc::ParametersSet* fxMapNodeSet(const QLMData::Desc::Filter* filter, const std::string& name)
{
    if (!filter)
        return nullptr;
    const auto set = filter->getParametersSet(name);
    return set && set->kind() == QLMData::Desc::ParametersSet::FxMapNode ? set.get() : nullptr;
}

void logUnknownParametrization()
{
    cookerLog.error(QStringLiteral("ParametrizationGraph: Unknown parametrization graph."));
}

} // namespace

void Frontend::loadParametrizationGraph(Root root, const QLMData::Content::FxMapGraph& content, CompNodeStruct& node)
{
    auto fxMap = std::make_shared<FxMapStruct>(&node, borrow(content.name));

    // Records and nodes live by value: reserved before the first pointer into them is taken.
    fxMap->datas.reserve(content.paramsGraphDatas.size());
    std::vector<FxMapDatasStruct*> datasByUid;
    for (auto* item : content.paramsGraphDatas) {
        const auto& entry = *static_cast<const QLMData::Content::FxMapData*>(item);
        const QLMData::Desc::ParametersSet* set = fxMapNodeSet(node.filter, entry.type.value());
        if (!set) {
            logUnknownParametrization();
            continue;
        }
        FxMapDatasStruct& data = fxMap->datas.emplace_back();
        data.node = &node;
        data.uid = int(entry.uid.value());
        data.parameterSet = set;
        datasByUid.push_back(&data);
        loadParameters(root, entry.parameters, set, false, &data, data.parameters);
    }
    sortByUid(datasByUid.begin(), datasByUid.end());

    fxMap->fxNodes.reserve(content.paramsGraphNodes.size());
    std::vector<FxMapNodesStruct*> nodesByUid;
    for (auto* item : content.paramsGraphNodes) {
        const auto& entry = *static_cast<const QLMData::Content::FxMapNode*>(item);
        const QLMData::Desc::ParametersSet* set = fxMapNodeSet(node.filter, entry.type.value());
        if (!set) {
            logUnknownParametrization();
            continue;
        }
        FxMapNodesStruct& fxNode = fxMap->fxNodes.emplace_back();
        fxNode.node = &node;
        fxNode.uid = int(entry.uid.value());
        fxNode.parameterSet = set;
        nodesByUid.push_back(&fxNode);
        fxNode.data = findByUid(datasByUid.begin(), datasByUid.end(), entry.data.value());
        if (!fxNode.data)
            cookerLog.error(QStringLiteral("ParametrizationGraph: Cannot find data."));
        fxNode.inputs.reserve(entry.connections.size());
        for (auto* connectionItem : entry.connections) {
            const auto& connection = *static_cast<const QLMData::Content::Connection*>(connectionItem);
            fxNode.inputs.push_back({borrow(connection.identifier), connection.connRef.value(), 0, nullptr});
        }
        std::sort(fxNode.inputs.begin(), fxNode.inputs.end(),
                  [](const auto& a, const auto& b) { return std::strcmp(a.identifier, b.identifier) < 0; });
        if (entry.uid.value() == content.rootnode.value())
            fxMap->root = &fxNode;
    }
    sortByUid(nodesByUid.begin(), nodesByUid.end());

    for (FxMapNodesStruct& fxNode : fxMap->fxNodes)
        for (auto& input : fxNode.inputs) {
            input.source = findByUid(nodesByUid.begin(), nodesByUid.end(), input.sourceUid);
            if (!input.source)
                cookerLog.error(QStringLiteral("ParametrizationGraph: Entry not found."));
        }

    if (!fxMap->root) {
        cookerLog.warning(QStringLiteral("ParametrizationGraph: Root node not found."));
        return;
    }
    if (!node.fxMap.empty()) {
        cookerLog.error(QStringLiteral("ParametrizationGraph: Parametrization graph duplicate."));
        return;
    }
    node.fxMap.push_back(std::move(fxMap));
}

} // namespace Zelk::Cooker::Detail
