// Graph-instance nodes: each gets a fresh subgraph of its own, loaded with the
// instance's parameter values and finalised, and its outputs are mapped to the
// nodes that produce them.

#include "cooker/frontend/Frontend.h"

#include "cooker/CookerLog.h"
#include "cooker/Errors.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/values/ParamInput.h"
#include "control/qlm/urls/PackageGraphList.h"
#include "control/qlm/urls/PkgUrl.h"
#include "core/text/NearNames.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace Zelk::Cooker::Detail {

using namespace QLMData;

void Frontend::loadInstanceNode(Root root, const Content::CompNode& content, CompNodeStruct& node)
{
    const GraphStruct* owner = node.graph;
    const QString ownerUrl = owner ? owner->name() : tr("unknown graph");
    const auto* instance = content.compImplementation.valueAs<Content::CompInstance>();
    if (!instance)
        return;

    // The loads below recurse once per nesting level, so the depth limit also
    // bounds the stack.
    InstancePath path;
    node.getInstancePath(path);
    for (const auto& box : path) {
        if (box.get() == &content) {
            m_refusedInstance = true;
            addError(2, 3,
                tr("Detected a graph containing an instance of itself:\n   "
                   "Graph url: %1\n   Instance node uid: %2")
                    .arg(ownerUrl, QString::number(node.uid)),
                &content);
            return;
        }
    }
    if (path.size() >= MaxInstanceNesting) {
        m_refusedInstance = true;
        addError(2, 3,
            tr("Graph instances nested deeper than %1 levels:\n   Graph url: "
               "%2\n   Instance node uid: %3")
                .arg(QString::number(MaxInstanceNesting), ownerUrl, QString::number(node.uid)),
            &content);
        return;
    }

    if (m_instancedGraphs >= MaxInstancedGraphs) {
        m_refusedInstance = true;
        addError(2, 3,
            tr("More than %1 graph instances:\n   Graph url: %2\n   Instance node uid: %3")
                .arg(QString::number(MaxInstancedGraphs), ownerUrl, QString::number(node.uid)),
            &content);
        return;
    }
    ++m_instancedGraphs;

    // A URL without a package dependency names a graph of the instance node's own
    // package.
    const Data::BaseObject* package = Data::findAncestor<Content::Package>(&content);
    const QString url = QString::fromStdString(instance->path.value());
    const auto* contentGraph
        = dynamic_cast<const Content::Graph*>(QLMDataControl::PkgUrl::resolve(package ? package : root, url).get());
    if (!contentGraph) {
        m_refusedInstance = true;
        const auto* own = dynamic_cast<const Content::Package*>(package);
        QStringList graphs = own ? QLMDataControl::compositingGraphUrls(*own) : QStringList();
        graphs.sort();
        const QStringList nearest = Core::nearNames(url, graphs);
        addError(2, 3,
                 tr("Can't find subgraph:\n   Subgraph Url: %1\n   From Graph: %2\n   %3")
                     .arg(url, ownerUrl,
                          nearest.isEmpty() ? tr("The package's graphs: '%1'").arg(graphs.join(QStringLiteral("', '")))
                                            : tr("Did you mean: '%1'?").arg(nearest.join(QStringLiteral("' or '")))),
                 &content);
        return;
    }

    auto subGraph = std::make_shared<GraphStruct>(m_commonParams);
    node.instancedGraph = subGraph;
    subGraph->content = const_cast<Content::Graph*>(contentGraph);
    subGraph->nodeOutputRequests = node.nodeOutputRequests;
    // The value inputs of the instanced graph are the instance's own parameters.
    for (auto* item : contentGraph->paraminputs) {
        const auto& input = *static_cast<const Content::ParamInput*>(item);
        const unsigned int type = input.type.value();
        if ((type & ~3u) == 0)
            continue;
        auto desc = std::make_unique<QLMData::Desc::DescParameter>();
        desc->identifier = input.identifier.value();
        desc->type = type;
        subGraph->mainParameters.addParameter(std::move(desc));
    }

    const bool refusedBefore = m_refusedInstance;
    {
        InputBridgeScope scope(m_bridges, node);
        {
            const ScopedBridgeMode mode(m_bridges, BridgeMode::InstanceParameters);
            loadParameters(root, instance->parameters, &subGraph->mainParameters, true, &node, node.parameters);
        }
        subGraph->instanceParent = InstanceParent{node.graph, &node};
        // A graph refused as it loads (reported) is not finalized: its connections would only
        // name the consequences.
        if (!loadCompGraph(root, subGraph, *contentGraph, false)) {
            m_refusedInstance = true;
            return;
        }
        finalizeGraph(subGraph, root, *contentGraph, false);
    }
    // An instance refused below it (reported) leaves this one's outputs without producers:
    // lines about them would only name the consequences, once for every level above it.
    if (m_refusedInstance && !refusedBefore)
        return;

    // The producers of the subgraph's outputs, by output identifier.
    std::vector<std::pair<const char*, CompNodeStruct*>> producers;
    for (const OutputNodeEntry& entry : subGraph->outputNodes) {
        if (entry.node->kind != CompNodeStruct::OutputBridge)
            continue;
        if (!entry.output) {
            cookerLog.error(QStringLiteral("Compositing: missing output description"));
            continue;
        }
        if (!entry.node->inputs.empty() && entry.node->inputs.front().source)
            producers.emplace_back(entry.output->identifier, entry.node->inputs.front().source);
        else
            cookerLog.warning(QStringLiteral("Compositing: NULL sub-graph output"));
    }
    // The node's own output uids: links read a bridged output under one of them.
    std::vector<unsigned int> own;
    for (const Data::BaseObject* object : content.compOutputs)
        own.push_back(static_cast<const Content::CompOutput*>(object)->uid.value());
    node.outputSources.reserve(instance->outputBridgings.size());
    for (auto* item : instance->outputBridgings) {
        const auto& bridging = *static_cast<const Content::OutputBridging*>(item);
        const std::string& identifier = bridging.identifier.value();
        if (!own.empty() && std::find(own.begin(), own.end(), bridging.uid.value()) == own.end()) {
            QStringList uids;
            for (const unsigned int uid : own)
                uids << QString::number(uid);
            addError(
                2, 3,
                tr("Node %1 of graph %2, instance of '%3', bridges the output '%4' under the uid %5, which is none "
                   "of the node's outputs (compOutputs): %6")
                    .arg(node.uid)
                    .arg(ownerUrl, url, QString::fromStdString(identifier))
                    .arg(bridging.uid.value())
                    .arg(uids.join(QStringLiteral(", "))),
                &content);
            continue;
        }
        CompNodeStruct* producer = nullptr;
        for (const auto& [name, source] : producers)
            if (name && identifier == name) {
                producer = source;
                break;
            }
        if (!producer) {
            // Links from the missing output would read nothing: the graph renders black there.
            // Behind a refused instance it is a consequence, its cause already named.
            addError(m_refusedInstance ? 1 : 2, 3,
                     tr("Can't find subgraph output:\n   Output identifier: %1\n   "
                        "Subgraph Url: %2\n   From Graph: %3")
                         .arg(QString::fromStdString(identifier), url, ownerUrl),
                     &content);
            continue;
        }
        if (!node.outputSources.emplace(bridging.uid.value(), producer).second)
            cookerLog.error(QStringLiteral("Compositing: duplicate output uid"));
    }
    if (node.graph)
        node.graph->childGraphs.push_back(subGraph);
}

} // namespace Zelk::Cooker::Detail
