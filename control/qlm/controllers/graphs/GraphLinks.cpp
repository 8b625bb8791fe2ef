/*
 * Works out which links run through a selection of nodes and writes them back as direct
 * connections, and erases or copies the graph inputs and outputs that bridge nodes stand for.
 * collectLinks first walks forward from the selection to the outside inputs it feeds, then back
 * from each of them to an outside source; writeLinks turns the resulting records into connections.
 * The copy functions add an entry to the destination graph under a new uid, then give the new node
 * a bridge that carries the same uid.
 */
#include "control/qlm/controllers/graphs/GraphLinks.h"

#include "data/modification/ModificationContext.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/edits/ContentEdits.h"
#include "package/content/identifiers/Dictionary.h"
#include "package/content/graphs/Graph.h"
#include "package/content/identifiers/UniqueIdentifier.h"
#include "package/content/identifiers/Uids.h"
#include "package/content/edits/XmlTextCopy.h"
#include "control/qlm/connections/NodeConnections.h"
#include "control/qlm/controllers/compositing/CompNodeController.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <unordered_set>

namespace Zelk::QLMDataControl {

using QLMData::Content::CompInputBridge;
using QLMData::Content::CompNode;
using QLMData::Content::CompOutputBridge;
using QLMData::Content::Graph;
using QLMData::Content::GraphOutput;
using QLMData::Content::ParamInput;
using QLMData::Content::RootOutput;
using Selection = std::unordered_set<const BaseNodeController*>;

namespace {

void collectExternalInputs(BaseNodeController* node, const Selection& selection, Selection& visited,
                           QList<InputConnectorController*>& gathered)
{
    // The visited set ends loops among selected nodes and keeps a node reached by several paths
    // from being walked twice.
    if (!selection.contains(node) || !visited.insert(node).second)
        return;
    for (const OutputConnectorController* output : node->getOutputConnectors())
        for (ConnectorController* linked : output->getLinkedConnectors()) {
            auto* input = dynamic_cast<InputConnectorController*>(linked);
            if (!input)
                continue;
            if (selection.contains(input->getOwner()))
                collectExternalInputs(input->getOwner(), selection, visited, gathered);
            else if (!gathered.contains(input))
                gathered.append(input);
        }
}

OutputConnectorController* findLinkSource(InputConnectorController* input, const Selection& selection)
{
    // With S feeding N1, N1 feeding N2 and N2 feeding T, and N1 and N2 selected, the walk from T's
    // input passes N2, then N1, and returns the output of S. An unconnected input on the way gives
    // null.
    Selection crossed;
    while (input) {
        OutputConnectorController* source = input->getConnectedOutput();
        BaseNodeController* candidate = source ? source->getOwner() : nullptr;
        if (!candidate)
            return nullptr;
        if (!selection.contains(candidate))
            return source;
        // Meeting a selected node a second time means the pass-through inputs form a loop that
        // never leaves the selection.
        if (!crossed.insert(candidate).second)
            return nullptr;
        input = getPassThroughInput(candidate);
    }
    return nullptr;
}

// Copies through the XML text form into a new object that the caller owns until it hands it on.
// The callers below then overwrite the uid or entry reference that came along with the text.
template <class T>
T* copyOf(const T& source)
{
    auto* copy = new T;
    QLMData::readFromXmlText(Data::DataPointerBox<Data::BaseObject>(const_cast<T*>(&source)), copy);
    return copy;
}

Graph* graphOfBridge(const Data::BaseObject& bridge)
{
    // bridge, implementation union, node, node list, graph
    const Data::BaseObject* object = &bridge;
    for (int level = 0; level < 4 && object; ++level)
        object = object->parent();
    // Null when the chain of parents is too short or ends at another type, which the copy
    // functions treat as having no entry.
    return dynamic_cast<Graph*>(const_cast<Data::BaseObject*>(object));
}

template <class List>
auto* findByUidIn(const List& list, unsigned int uid)
{
    for (std::size_t index = 0; index < list.size(); ++index)
        if (list.itemAt(index)->uid.value() == uid)
            return list.itemAt(index);
    // The cast gives this return the same type as the one above, as auto deduction requires.
    // itemAt(0) is never evaluated here, so an empty list is fine.
    return static_cast<decltype(list.itemAt(0))>(nullptr);
}

} // namespace

InputConnectorController* getPassThroughInput(BaseNodeController* node)
{
    if (!node)
        return nullptr;
    const QList<InputConnectorController*>& inputs = node->getInputConnectors();
    if (const auto* comp = dynamic_cast<const CompNodeController*>(node)) {
        for (InputConnectorController* input : inputs)
            if (comp->isPrimaryInput(input->getIdentifier()))
                return input;
        return nullptr;
    }
    return inputs.isEmpty() ? nullptr : inputs.front();
}

void collectLinks(const QList<BaseNodeController*>& selection, QList<LinkRecord>& records)
{
    const Selection selected(selection.begin(), selection.end());
    // Shared by all the starting nodes, so a node already reached from an earlier one is not
    // walked again.
    Selection visited;
    QList<InputConnectorController*> gathered;
    for (BaseNodeController* node : selection)
        collectExternalInputs(node, selected, visited, gathered);
    for (InputConnectorController* input : gathered)
        if (OutputConnectorController* source = findLinkSource(input, selected))
            records.append({source->getOwner(), source->getIdentifier(), source->getOutputUid(), input->getOwner(),
                            input->getIdentifier(), false});
}

bool writeLinks(Data::ModificationContext& context, const QList<LinkRecord>& records)
{
    for (const LinkRecord& record : records)
        if (const auto target = record.destinationNode->getData())
            writeLink(context, target.get(), record.destinationInputIdentifier, record.sourceNode->getUid(),
                      record.sourceOutputUid);
    return true;
}

void removeGraphInputOrOutput(Graph& graph, Data::ModificationContext& context, bool input, unsigned int uid)
{
    if (input) {
        if (ParamInput* entry = findByUidIn(graph.paraminputs, uid))
            graph.paraminputs.erase(context, entry);
        // A primary input naming the erased input would name nothing.
        if (graph.primaryInput.value() == uid)
            graph.primaryInput.setValue(context, 0);
        return;
    }
    if (GraphOutput* entry = findByUidIn(graph.graphOutputs, uid))
        graph.graphOutputs.erase(context, entry);
    auto& roots = graph.root.rootOutputs;
    // Erasing yields the iterator to continue from, so the loop advances only when the element
    // stays.
    for (auto it = roots.begin(); it != roots.end();)
        it = static_cast<RootOutput*>(*it)->output.value() == uid ? roots.eraseAt(context, it) : std::next(it);
}

void copyGraphInputEntry(Graph& destination, const CompInputBridge& source, CompNode& newNode,
                         Data::ModificationContext& context)
{
    const Graph* sourceGraph = graphOfBridge(source);
    const ParamInput* entry = sourceGraph ? findByUidIn(sourceGraph->paraminputs, source.entry.value()) : nullptr;
    if (!entry)
        return;
    auto* copy = copyOf(*entry);
    // The new uid is drawn from the destination's list, where the source's uid may already be
    // taken; the copy and the bridge must both get it.
    const unsigned int uid = QLMData::generateLocalUid(destination.paraminputs);
    copy->uid.setValueWithoutHistory(uid);
    copy->identifier.setValueWithoutHistory(
        QLMData::makeUniqueGraphInputIdentifier(QString::fromStdString(entry->identifier.value()), QStringLiteral("input"),
                                                Data::DataPointerBox<QLMData::Content::GraphInputsList>(&destination.paraminputs))
            .toStdString());
    destination.paraminputs.pushBack(context, copy);
    auto* bridge = copyOf(source);
    bridge->entry.setValueWithoutHistory(uid);
    newNode.compImplementation.setValueWithoutHistory(bridge);
}

void copyGraphOutputEntry(Graph& destination, const CompOutputBridge& source, CompNode& newNode,
                          Data::ModificationContext& context)
{
    const Graph* sourceGraph = graphOfBridge(source);
    const unsigned int oldUid = source.output.value();
    const GraphOutput* entry = sourceGraph ? findByUidIn(sourceGraph->graphOutputs, oldUid) : nullptr;
    // An entry implies a source graph, so sourceGraph can be dereferenced from here on.
    if (!entry)
        return;
    auto* copy = copyOf(*entry);
    const unsigned int uid = QLMData::generateLocalUid(destination.graphOutputs);
    copy->uid.setValueWithoutHistory(uid);
    copy->identifier.setValueWithoutHistory(
        QLMData::makeUniqueGraphOutputIdentifier(QString::fromStdString(entry->identifier.value()), QStringLiteral("output"),
                                                 Data::DataPointerBox<QLMData::Content::GraphOutputsList>(&destination.graphOutputs))
            .toStdString());
    destination.graphOutputs.pushBack(context, copy);
    // A destination with its root disabled gets the graph output alone, without a root output.
    if (!destination.root.disabled.value()) {
        // With the source's root disabled, the root output is made from the copied entry;
        // otherwise the source's own root output is copied to keep its settings.
        if (sourceGraph->root.disabled.value()) {
            QLMData::addRootOutput(context, Data::DataPointerBox<QLMData::Content::RootOutputList>(&destination.root.rootOutputs),
                                   *copy);
        } else {
            auto* root = new RootOutput;
            for (Data::BaseObject* child : sourceGraph->root.rootOutputs)
                if (static_cast<RootOutput*>(child)->output.value() == oldUid) {
                    QLMData::readFromXmlText(Data::DataPointerBox<Data::BaseObject>(child), root);
                    break;
                }
            // Set after the reading, which brings in the old uid. If no root output matched, the
            // new one keeps its defaults apart from this uid.
            root->output.setValueWithoutHistory(uid);
            destination.root.rootOutputs.pushBack(context, root);
        }
    }
    auto* bridge = copyOf(source);
    bridge->output.setValueWithoutHistory(uid);
    newNode.compImplementation.setValueWithoutHistory(bridge);
}

} // namespace Zelk::QLMDataControl
