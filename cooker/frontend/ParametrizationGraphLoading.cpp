// Parametrisation graphs of FX-map nodes: data records and nodes linked by uid, with the root
// node the FX-map writer starts from.

#include "cooker/frontend/Frontend.h"
#include "cooker/Errors.h"

#include "cooker/structures/OwnerWalks.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/graphs/FxMapGraph.h"

#include <QObject>
#include <QStringList>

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

// "Node <uid> of graph <url>, FX-map '<name>'": where a fault of the FX-map stands.
QString fxMapPlace(const CompNodeStruct& node, const QLMData::Content::FxMapGraph& content)
{
    const GraphStruct* graph = findOwnerGraph(&node);
    return QObject::tr("Node %1 of graph %2, FX-map '%3'")
        .arg(node.uid)
        .arg(graph ? graph->name() : QObject::tr("unknown graph"), QString::fromStdString(content.name.value()));
}

} // namespace

void Frontend::unknownEntryType(const CompNodeStruct& node, const QLMData::Content::FxMapGraph& content,
                                const QString& kind, unsigned int uid, const std::string& type,
                                const Data::BaseObject* entry)
{
    QStringList types;
    if (node.filter)
        for (const auto& set : node.filter->parametersSets())
            if (set && set->kind() == QLMData::Desc::ParametersSet::FxMapNode)
                types << QLatin1Char('\'') + QString::fromStdString(set->name()) + QLatin1Char('\'');
    addError(Errors::ErrorLevel, Errors::GraphCode,
             QObject::tr("%1: %2 %3 has the type '%4', which is no FX-map node type: the types are %5")
                 .arg(fxMapPlace(node, content), kind)
                 .arg(uid)
                 .arg(QString::fromStdString(type), types.join(QStringLiteral(", "))),
             entry);
}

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
            unknownEntryType(node, content, QObject::tr("values"), entry.uid.value(), entry.type.value(), &entry);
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
            unknownEntryType(node, content, QObject::tr("node"), entry.uid.value(), entry.type.value(), &entry);
            continue;
        }
        FxMapNodesStruct& fxNode = fxMap->fxNodes.emplace_back();
        fxNode.node = &node;
        fxNode.uid = int(entry.uid.value());
        fxNode.parameterSet = set;
        nodesByUid.push_back(&fxNode);
        fxNode.data = findByUid(datasByUid.begin(), datasByUid.end(), entry.data.value());
        if (!fxNode.data)
            addError(Errors::ErrorLevel, Errors::GraphCode,
                     QObject::tr("%1: node %2 reads the values %3, which the FX-map does not hold")
                         .arg(fxMapPlace(node, content))
                         .arg(entry.uid.value())
                         .arg(entry.data.value()),
                     &entry);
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
                addError(Errors::ErrorLevel, Errors::GraphCode,
                         QObject::tr("%1: node %2 links node %3 into \"%4\", which the FX-map does not hold")
                             .arg(fxMapPlace(node, content))
                             .arg(fxNode.uid)
                             .arg(input.sourceUid)
                             .arg(QString::fromUtf8(input.identifier)),
                         &content);
        }

    if (!fxMap->root) {
        addError(Errors::ErrorLevel, Errors::GraphCode,
                 QObject::tr("%1: the root node %2 is none of the FX-map's nodes")
                     .arg(fxMapPlace(node, content))
                     .arg(content.rootnode.value()),
                 &content);
        return;
    }
    if (!node.fxMap.empty()) {
        addError(
            Errors::ErrorLevel, Errors::GraphCode,
            QObject::tr("%1: the node holds a second FX-map: an FX-map node holds one").arg(fxMapPlace(node, content)),
            &content);
        return;
    }
    node.fxMap.push_back(std::move(fxMap));
}

} // namespace Zelk::Cooker::Detail
