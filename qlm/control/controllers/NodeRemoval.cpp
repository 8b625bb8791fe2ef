/*
 * Holds the steps for taking nodes out of a graph: linking their neighbours past them, removing
 * links that read them, dropping their GUI object and deleting their controller. Bridging finds
 * its way through the connector controllers, so it has to run while the removed nodes still have
 * their links. The other data steps identify a node by its uid alone. Deletion of the controller
 * is put off to the event loop.
 */
#include "qlm/control/controllers/NodeRemoval.h"

#include "core/NumberText.h"
#include "core/StringSplit.h"
#include "data/modification/ModificationContext.h"
#include "qlm/control/NodeConnections.h"
#include "qlm/control/controllers/BaseNodeController.h"
#include "qlm/control/controllers/ConnectorControllers.h"

#include <QObject>

#include <unordered_set>

namespace Zelk::QLMDataControl {

using QLMData::Content::Connection;
using QLMData::Content::GUIObject;
using QLMData::Content::Node;

namespace {

// Holds a removed node controller until the event loop deletes it.
class RemovedNodeHolder : public QObject
{
public:
    explicit RemovedNodeHolder(NodeController* held)
        : held(held)
    {
    }
    // The holder owns the controller from construction on, so nobody else may delete it.
    ~RemovedNodeHolder() override { delete held; }

private:
    NodeController* held;
};

InputConnectorController* primaryInputOf(BaseNodeController& node, const PrimaryInputTest& isPrimary)
{
    const QList<InputConnectorController*>& inputs = node.getInputConnectors();
    // Without a test the first input is primary; with one, it is the first input that passes, and
    // there may be none.
    if (!isPrimary)
        return inputs.isEmpty() ? nullptr : inputs.front();
    for (InputConnectorController* input : inputs)
        if (isPrimary(node, *input))
            return input;
    return nullptr;
}

// The output feeding the primary input of node, walked further up while it belongs to a
// removed node; null when the chain ends unlinked (or loops among removed nodes).
OutputConnectorController* bridgeSource(BaseNodeController* node, const std::unordered_set<BaseNodeController*>& removed,
                                        const PrimaryInputTest& isPrimary)
{
    std::unordered_set<BaseNodeController*> seen;
    // A node met for the second time ends the walk, which would otherwise circle forever in a loop
    // of removed nodes.
    while (node && seen.insert(node).second) {
        InputConnectorController* input = primaryInputOf(*node, isPrimary);
        if (!input)
            return nullptr;
        OutputConnectorController* source = input->getConnectedOutput();
        if (!source)
            return nullptr;
        if (!removed.contains(source->getOwner()))
            return source;
        node = source->getOwner();
    }
    return nullptr;
}

} // namespace

// With A feeding B, B feeding C and C feeding D, removing B and C links D to A: the search starts
// at C, finds B removed, and moves on to A. Every output of a removed node is bridged to the same
// source, that of its primary input.
void bridgeLinksAround(Data::ModificationContext& context, const QList<BaseNodeController*>& removed,
                       const PrimaryInputTest& isPrimary)
{
    const std::unordered_set<BaseNodeController*> set(removed.begin(), removed.end());
    for (BaseNodeController* node : removed) {
        OutputConnectorController* source = nullptr;
        // Kept apart from source because null is a valid result; the search runs at most once per
        // node, and only if a surviving node reads it.
        bool sourceFound = false;
        for (const OutputConnectorController* output : node->getOutputConnectors())
            for (ConnectorController* linked : output->getLinkedConnectors()) {
                BaseNodeController* downstream = linked->getOwner();
                // A link into another removed node needs no replacement.
                if (set.contains(downstream))
                    continue;
                if (!sourceFound) {
                    source = bridgeSource(node, set, isPrimary);
                    sourceFound = true;
                }
                const Data::DataPointerBox<Node> target = downstream->getData();
                // Without a source the link is not rewritten, so it still names the removed node's
                // uid, the case removeLinksReading looks for.
                if (source && target)
                    writeLink(context, target.get(), linked->getIdentifier(), source->getOwner()->getUid(),
                              source->getOutputUid());
            }
    }
}

void removeLinksReading(Data::ModificationContext& context, Data::BaseObject& nodes, unsigned int uid)
{
    // Nodes are gathered first, so connections are removed only after the walk over the children
    // has ended.
    std::vector<Node*> all;
    nodes.forEachChild([&all](Data::BaseObject* child) {
        if (auto* node = dynamic_cast<Node*>(child))
            all.push_back(node);
        return false;
    });
    for (Node* node : all)
        for (Connection* connection : getNodeInputInfos(node))
            if (connection->connRef.value() == uid)
                removeConnection(context, connection);
}

void eraseGuiObjectOf(Data::ModificationContext& context, QLMData::Content::GUIObjectList& objects, unsigned int uid)
{
    for (Data::BaseObject* child : objects) {
        auto* object = static_cast<GUIObject*>(child);
        if (object->dependency.value() == object->dependency.defaultValue())
            continue;
        const std::vector<std::string> parts = Core::splitString(object->dependency.value(), '?', false);
        bool ok = false;
        // The dependency must be one text, a '?' and the uid: "x?42" matches uid 42, while
        // "x?y?42" has three parts and is passed over. The ok flag keeps a failed parse from
        // passing for a uid.
        if (parts.size() == 2 && Core::parseUInt(parts[1], &ok) == uid && ok) {
            objects.erase(context, object);
            // Leaving at once matters, as the erase changes the list being walked. At most one
            // object goes per call.
            return;
        }
    }
}

// The controller stays valid until control returns to the event loop, so code still running in it
// can finish.
void deleteNodeControllerLater(NodeController* controller)
{
    (new RemovedNodeHolder(controller))->deleteLater();
}

} // namespace Zelk::QLMDataControl
