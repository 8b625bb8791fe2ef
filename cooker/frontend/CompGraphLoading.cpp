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

#include <QStringList>

#include <algorithm>
#include <utility>

namespace Zelk::Cooker::Detail {

using namespace QLMData;

namespace {

// "600 ('basecolor'), 601 ('roughness')": the uids a bridge may name, with their identifiers;
// entry gives an item's uid and identifier.
template <class Items, class Entry>
QString uidList(const Items& items, Entry entry)
{
    QStringList listed;
    for (const auto& item : items) {
        // The entry callback is what lets one loop serve both containers: outputs are pointers to
        // structs, while inputs are pairs whose key is the uid.
        const auto [uid, identifier] = entry(item);
        // A null identifier is printed as an empty one, so uid 600 without an identifier is listed
        // as 600 ('').
        listed << QStringLiteral("%1 ('%2')").arg(uid).arg(QString::fromUtf8(identifier ? identifier : ""));
    }
    return listed.isEmpty() ? tr("none") : listed.join(QStringLiteral(", "));
}

QString declaredOutputs(const GraphStruct& graph)
{
    return uidList(graph.outputs, [](const GraphOutputStructPtr& output) { return std::pair(output->uid, output->identifier); });
}

QString declaredInputs(const GraphStruct& graph)
{
    return uidList(graph.inputs, [](const auto& input) { return std::pair(input.first, input.second->identifier); });
}

// A bridge node that names an output (or input) uid the graph does not declare.
QString unknownBridgeMessage(const GraphStruct& graph, const CompNodeStruct& node, const QString& kind,
                             const QString& declared)
{
    // The marker %3 stands three times and takes the kind each time. With kind "output" and uid
    // 600 the text reads "the output bridge names the output uid 600", then "its outputs are" and
    // the list.
    return tr("Node %1 of graph %2: the %3 bridge names the %3 uid %4, which the graph does not declare: its %3s are %5")
        .arg(node.uid)
        .arg(graph.name(), kind)
        .arg(node.bridgeUid)
        .arg(declared);
}

} // namespace

// Fills the graph in place, so a false result leaves it half loaded. The order matters:
// loadCompNode looks up input bridges in g.inputs, and the node loop looks up outputs, so both
// must be complete before the first node is loaded. Connections still carry only uids afterwards;
// their source pointers are null.
bool Frontend::loadCompGraph(Root root, const GraphPtr& graph, const Content::Graph& content, bool deferNodeContent)
{
    GraphStruct& g = *graph;
    g.content = const_cast<Content::Graph*>(&content);
    g.url = QLMDataControl::PkgUrl::fromObject(&content);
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
        // The size is passed along because image bytes may contain zeros, at which a plain C
        // string would end.
        g.iconData.assign(png.constData(), static_cast<std::size_t>(png.size()));
        // For example, graph uid 12 with the format "png" gives "icon12.png".
        g.iconFileName = "icon" + std::to_string(content.uid.value()) + "." + attributes.icon.format.value();
    }

    // Each input is told its position in the package's list, counted from 0.
    int inputIndex = 0;
    for (auto* item : content.paraminputs)
        loadGraphInput(root, *static_cast<const Content::ParamInput*>(item), g, inputIndex++);
    // Uid 0 means that no primary input is set. A uid that matches no loaded input leaves
    // g.primaryInput as it was.
    if (const unsigned int primary = content.primaryInput.value(); primary != 0)
        if (auto input = g.inputs.find(primary); input != g.inputs.end())
            g.primaryInput = input->second->identifier;

    g.outputs.reserve(content.graphOutputs.size());
    for (auto* item : content.graphOutputs)
        loadGraphOutput(root, *static_cast<const Content::GraphOutput*>(item), g);
    // A sorted view for lookups by uid; g.outputs itself keeps the package's order. The pointers
    // are borrowed from g.outputs, so no output may be removed while findOutput is in use.
    std::vector<GraphOutputStruct*> outputsByUid;
    outputsByUid.reserve(g.outputs.size());
    for (const auto& output : g.outputs)
        outputsByUid.push_back(output.get());
    sortByUid(outputsByUid.begin(), outputsByUid.end());
    const auto findOutput = [&outputsByUid](std::uint32_t uid) -> GraphOutputStruct* {
        // The search finds the first uid not below the wanted one, so the match must still be
        // checked. With uids 600, 601 and 605, a search for 603 stops at 605 and returns null.
        auto it = std::lower_bound(outputsByUid.begin(), outputsByUid.end(), uid,
                                   [](const GraphOutputStruct* o, std::uint32_t wanted) { return o->uid < wanted; });
        return it != outputsByUid.end() && (*it)->uid == uid ? *it : nullptr;
    };

    for (auto* item : content.root.rootOutputs) {
        const auto& rootOutput = *static_cast<const Content::RootOutput*>(item);
        // The root node holds format, mipmaps and user tag apart from the outputs; they are merged
        // in here by uid. An entry without an output costs a warning and loading goes on.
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
        // The mode holds for this block only, so it has ended before the nodes load their own
        // parameters.
        const ScopedBridgeMode mode(m_bridges, BridgeMode::GraphParameters);
        loadParameters(root, content.baseParameters, nullptr, true, &g, g.parameters);
    }

    const std::size_t nodeCount = content.compNodes.size();
    g.nodeByUid.reserve(nodeCount);
    g.nodes.reserve(nodeCount);
    for (auto* item : content.compNodes) {
        const auto& nodeContent = *static_cast<const Content::CompNode*>(item);
        // nodeByUid holds a bare pointer, so one of the lists below has to take over the node. A
        // kind that no list takes must leave the map again, or its entry would dangle once this
        // pointer goes out of scope.
        NodePtr node = loadCompNode(root, nodeContent, g, deferNodeContent);
        // A second node of one uid would take the place of the first in every connection: the
        // graph is refused before its connections name the consequences.
        if (!g.nodeByUid.emplace(node->uid, node.get()).second) {
            addError(2, 3,
                     tr("Graph %1: two nodes have the uid %2: each node of a graph needs a uid of its own")
                         .arg(g.name())
                         .arg(node->uid),
                     &nodeContent);
            return false;
        }
        switch (node->kind) {
        case CompNodeStruct::OutputBridge:
        case CompNodeStruct::OutputRequestNode: {
            // Output nodes go to g.outputNodes and not to g.nodes. An unknown uid is reported, yet
            // the node is still listed with a null output, so readers of the list must expect
            // null.
            GraphOutputStruct* output = findOutput(node->bridgeUid);
            g.outputNodes.push_back({node, -1, output});
            if (!output)
                addError(2, 3, unknownBridgeMessage(g, *node, tr("output"), declaredOutputs(g)), &nodeContent);
            break;
        }
        case CompNodeStruct::InputBridge: {
            // An input bridge is kept in two lists, here and in g.nodes below, also when its uid
            // is unknown.
            g.inputNodes.push_back(node);
            if (auto input = g.inputs.find(node->bridgeUid); input == g.inputs.end()) {
                addError(2, 3, unknownBridgeMessage(g, *node, tr("input"), declaredInputs(g)), &nodeContent);
            } else {
                // The bridge has no type of its own from loadCompNode; the graph input it names
                // decides it.
                node->type = input->second->type;
                // Catches a type with no bit outside 0xC000 unless both of those bits are set: 0
                // and 0x4000 are logged, 0xC000 and 0x4001 pass. The node is kept either way.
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
        // loadCompNode has already reported such a node, so nothing is added here. Erasing it
        // frees its uid: a later node with the same uid is accepted instead of being refused as a
        // duplicate.
        default:
            // Unknown nodes go into no list; a later duplicate uid never replaces the first.
            if (auto known = g.nodeByUid.find(node->uid); known != g.nodeByUid.end() && known->second == node.get())
                g.nodeByUid.erase(known);
            break;
        }
    }
    // True says only that the node uids are distinct; errors about bridges or unknown nodes may
    // still have been added on the way.
    return true;
}

} // namespace Zelk::Cooker::Detail
