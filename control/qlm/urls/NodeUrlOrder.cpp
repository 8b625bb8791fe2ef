/*
 * Resolves each URL to its node and sorts the URLs into four groups by what the node implements:
 * others, inputs, outputs, and bridges whose entry is not in their graph. The groups are then
 * joined in that order, so each given URL appears once in the result.
 */
#include "control/qlm/urls/NodeUrlOrder.h"

#include "core/components/ComponentsTable.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/urls/PackageBoxUrls.h"
#include "control/qlm/packages/PackagesListManager.h"

#include <map>
#include <optional>

namespace Zelk::QLMDataControl {

namespace {

template <class List>
std::optional<std::size_t> positionOfUid(const List& list, unsigned int uid)
{
    // The rank is the place in the list, not the uid: with inputs of uids 7 and 3, the node
    // bridging uid 3 has rank 1 and follows the one bridging 7.
    for (std::size_t index = 0; index < list.size(); ++index)
        if (list.itemAt(index)->uid.value() == uid)
            return index;
    return std::nullopt;
}

} // namespace

QList<QUrl> sortNodeUrlsByInterface(const QList<QUrl>& urls)
{
    const auto manager = Core::ComponentsTable::get<PackagesListManager>();
    QList<QUrl> others;
    QList<QUrl> unbridged;
    // Multimaps keep several nodes that bridge the same entry, in the order given. Ranks count
    // within each node's own graph, so nodes of different graphs can share one.
    std::multimap<std::size_t, QUrl> inputs;
    std::multimap<std::size_t, QUrl> outputs;
    for (const QUrl& url : urls) {
        const Data::DataPointerBox<QLMData::Content::CompNode> node =
            manager ? getCompNodeFromUrl(manager.data(), url) : Data::DataPointerBox<QLMData::Content::CompNode>();
        const auto* graph = node ? Data::findAncestor<QLMData::Content::Graph>(node.get()) : nullptr;
        Data::BaseObject* implementation = node ? node->compImplementation.value() : nullptr;
        const auto* input = dynamic_cast<const QLMData::Content::CompInputBridge*>(implementation);
        const auto* output = dynamic_cast<const QLMData::Content::CompOutputBridge*>(implementation);
        // URLs that resolve to no node end here too; without a packages manager that is every URL,
        // and the list comes back in its given order.
        if (!graph || (!input && !output)) {
            others.append(url);
            continue;
        }
        const std::optional<std::size_t> position = input ? positionOfUid(graph->paraminputs, input->entry.value())
                                                          : positionOfUid(graph->graphOutputs, output->output.value());
        if (!position)
            unbridged.append(url);
        else
            (input ? inputs : outputs).emplace(*position, url);
    }
    QList<QUrl> result = others;
    for (const auto& [position, url] : inputs)
        result.append(url);
    for (const auto& [position, url] : outputs)
        result.append(url);
    return result + unbridged;
}

} // namespace Zelk::QLMDataControl
