// One compositing graph of a package becomes a GraphStruct: attributes, inputs, outputs,
// root output settings, presets, graph parameters and nodes.

#include "cooker/frontend/Frontend.h"

#include "cooker/CookContext.h"
#include "cooker/CookerLog.h"
#include "cooker/structures/PresetStruct.h"
#include "cooker/structures/SortOrders.h"
#include "core/log/Log.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/parameters/IconController.h"

#include <algorithm>

namespace Zelk::Cooker::Detail {

using namespace QLMData;

bool Frontend::loadCompGraph(Root root, const GraphPtr& graph, const Content::Graph& content, bool deferNodeContent)
{
    GraphStruct& g = *graph;
    g.content = const_cast<Content::Graph*>(&content);
    g.url = QLMDataControl::PkgUrl::fromObject(&content);
    g.name = g.url;
    QLMDataControl::PkgUrl::removeDependency(g.name);
    const Content::Attributes& attributes = content.attributes;
    g.label = borrow(attributes.label);
    g.graphType = borrow(content.graphtype);
    g.keywords = borrow(attributes.tags);
    g.description = borrow(attributes.description);
    g.category = borrow(attributes.category);
    g.author = borrow(attributes.author);
    g.authorUrl = borrow(attributes.authorURL);
    g.userTags = borrow(attributes.usertags);
    g.hideInLibrary = attributes.hideInLibrary.value();
    for (int axis = 0; axis < 3; ++axis)
        g.physicalSize[axis] = attributes.physicalSize.value()[axis];
    if (m_options & CookContext::OptionEmbedIcons) {
        // Read through a short-lived icon controller, as the graph's editors read it.
        const QLMDataControl::IconController icon(
            Data::DataPointerBox<Content::Icon>(const_cast<Content::Icon*>(static_cast<const Content::Icon*>(&attributes.icon))));
        const QByteArray png = icon.getImageData();
        g.iconData.assign(png.constData(), static_cast<std::size_t>(png.size()));
        g.iconFileName = "icon" + std::to_string(content.uid.value()) + "." + attributes.icon.format.value();
    }

    int inputIndex = 0;
    for (auto* item : content.paraminputs)
        loadGraphInput(root, *static_cast<const Content::ParamInput*>(item), g, inputIndex++);
    if (const unsigned int primary = content.primaryInput.value(); primary != 0)
        if (auto input = g.inputs.find(primary); input != g.inputs.end())
            g.primaryInput = input->second->identifier;

    g.outputs.reserve(content.graphOutputs.size());
    for (auto* item : content.graphOutputs)
        loadGraphOutput(root, *static_cast<const Content::GraphOutput*>(item), g);
    std::vector<GraphOutputStruct*> outputsByUid;
    outputsByUid.reserve(g.outputs.size());
    for (const auto& output : g.outputs)
        outputsByUid.push_back(output.get());
    sortByUid(outputsByUid.begin(), outputsByUid.end());
    const auto findOutput = [&outputsByUid](std::uint32_t uid) -> GraphOutputStruct* {
        auto it = std::lower_bound(outputsByUid.begin(), outputsByUid.end(), uid,
                                   [](const GraphOutputStruct* o, std::uint32_t wanted) { return o->uid < wanted; });
        return it != outputsByUid.end() && (*it)->uid == uid ? *it : nullptr;
    };

    for (auto* item : content.root.rootOutputs) {
        const auto& rootOutput = *static_cast<const Content::RootOutput*>(item);
        if (GraphOutputStruct* output = findOutput(rootOutput.output.value())) {
            output->rootFormat = rootOutput.format.value();
            output->mipmaps = rootOutput.mipmaps.value();
            output->userTag = borrow(rootOutput.usertag);
        } else {
            cookerLog.warning(QStringLiteral("Orphan root output description"));
        }
    }

    for (auto* item : content.qlmpresets)
        loadPreset(root, *static_cast<const Content::Preset*>(item), g);

    {
        const ScopedBridgeMode mode(m_bridges, BridgeMode::GraphParameters);
        loadParameters(root, content.baseParameters, nullptr, true, &g, g.parameters);
    }

    const std::size_t nodeCount = content.compNodes.size();
    g.nodeByUid.reserve(nodeCount);
    g.nodes.reserve(nodeCount);
    for (auto* item : content.compNodes) {
        NodePtr node = loadCompNode(root, *static_cast<const Content::CompNode*>(item), g, deferNodeContent);
        g.nodeByUid.emplace(node->uid, node.get());
        switch (node->kind) {
        case CompNodeStruct::OutputBridge:
        case CompNodeStruct::OutputRequestNode: {
            GraphOutputStruct* output = findOutput(node->bridgeUid);
            g.outputNodes.push_back({node, -1, output});
            if (!output)
                cookerLog.error(QStringLiteral("CompGraph: Output desc not found"));
            break;
        }
        case CompNodeStruct::InputBridge: {
            g.inputNodes.push_back(node);
            if (auto input = g.inputs.find(node->bridgeUid); input == g.inputs.end()) {
                cookerLog.error(QStringLiteral("CompGraph: Input bridge not found"));
            } else {
                node->type = input->second->type;
                if ((node->type & ~0xC000u) == 0 && node->type != 0xC000u)
                    cookerLog.error(QStringLiteral("CompGraph: Input bridge type not allowed"));
            }
            g.nodes.push_back(node);
            break;
        }
        case CompNodeStruct::FilterNode:
        case CompNodeStruct::InstanceNode:
            g.nodes.push_back(node);
            break;
        default:
            // Unknown nodes go into no list; a later duplicate uid never replaces the first.
            if (auto known = g.nodeByUid.find(node->uid); known != g.nodeByUid.end() && known->second == node.get())
                g.nodeByUid.erase(known);
            break;
        }
    }
    return true;
}

} // namespace Zelk::Cooker::Detail
