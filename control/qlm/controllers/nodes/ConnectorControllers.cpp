/*
 * Represents the two ends of links between nodes and turns connect and disconnect requests into
 * undoable edits of the connection data. Links exist twice: as Connection objects in the data, and
 * as the registered linkedConnectors lists, which change through addLinkedConnector and
 * removeLinkedConnector. The edits here write the data only and do not touch the lists themselves.
 * An input finds its connection by identifier, an output is matched by node uid and output uid,
 * and the graph controller leads from those back to connectors.
 */
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include "core/components/ComponentsTable.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "control/qlm/connections/NodeConnections.h"
#include "control/qlm/controllers/nodes/BaseNodeController.h"
#include "control/qlm/controllers/graphs/GraphController.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

using QLMData::Content::Connection;
using QLMData::Content::Node;

namespace {

// Part of the lookup key for translations: with another string here, translate finds no entry and
// returns the English text.
const char* const translationContext = "Zelk::QLMDataControl::ConnectorController";

// The connection that feeds the input connector, or null.
Connection* connectionOf(const InputConnectorController& input)
{
    const Data::DataPointerBox<Node> node = input.getOwner()->getData();
    return node ? findInputConnection(node.get(), input.getIdentifier()) : nullptr;
}

// A downstream connection matches the output when it names the node and that output (or
// either side says "the only output").
bool feedsFrom(const Connection& connection, unsigned int nodeUid, unsigned int outputUid)
{
    // Output 0 works as a wildcard: a connection to node 7, output 0 matches output 3 of node 7,
    // while one to node 7, output 2 does not.
    const unsigned int output = connection.connRefOutput.value();
    return connection.connRef.value() == nodeUid && (output == outputUid || outputUid == 0 || output == 0);
}

void appendInput(std::vector<ConnectorController*>& result, const GraphController* graph, const Node* node,
                 const std::string& entry)
{
    // A node without a controller, or a controller without that input, is skipped, so the result
    // holds no null.
    NodeController* controller = graph ? graph->getNodeController(node->uid.value()) : nullptr;
    if (InputConnectorController* input = controller ? controller->getInputConnectorByIdentifier(entry) : nullptr)
        result.push_back(input);
}

bool removeConnections(std::vector<Data::DataPointerBox<Connection>> connections)
{
    // Leaving here keeps an empty "Disconnect Nodes" step out of the undo history.
    if (connections.empty())
        return false;
    const auto modifier = Core::ComponentsTable::get<Data::DataModifierAsync>();
    if (!modifier)
        return false;
    // All the connections go in one command, so a single undo brings them all back. The command
    // holds its own copy of the list.
    modifier->modify(
        [connections](Data::ModificationContext& context) {
            for (const auto& connection : connections)
                removeConnection(context, connection.get());
            return true;
        },
        QCoreApplication::translate(translationContext, "Disconnect Nodes"), QString());
    return true;
}

} // namespace

ConnectorController::ConnectorController(BaseNodeController* owner)
    : owner(owner)
{
}

ConnectorController::~ConnectorController() = default;

QString ConnectorController::getLabel() const
{
    return label;
}

void ConnectorController::setLabel(const QString& text)
{
    // An equal text raises no signal. The new one is stored before the signal, so a handler that
    // calls getLabel gets it.
    if (text == label)
        return;
    label = text;
    labelChangedSignal(label);
}

QString ConnectorController::getDescription() const
{
    return description;
}

void ConnectorController::setDescription(const QString& text)
{
    if (text == description)
        return;
    description = text;
    descriptionChangedSignal(description);
}

void ConnectorController::setProperty(const QString& key, const QVariant& value)
{
    properties.insert(key, value);
}

QVariant ConnectorController::getProperty(const QString& key) const
{
    return properties.value(key);
}

// Registers one side only: the other connector's list must be updated by its own call. The list
// changes first, so handlers of the signal and onLinksChanged see the new state. Duplicates are
// not filtered out, and removal takes away one entry at a time.
void ConnectorController::addLinkedConnector(ConnectorController* other)
{
    linkedConnectors.append(other);
    linkAddedSignal();
    onLinksChanged();
}

void ConnectorController::removeLinkedConnector(ConnectorController* other)
{
    linkedConnectors.removeOne(other);
    linkRemovedSignal();
    onLinksChanged();
}

// Adds to out without clearing it, and a connector linked to several of the given ones appears
// several times.
void ConnectorController::appendLinkedConnectors(const QList<ConnectorController*>& connectors,
                                                 QList<ConnectorController*>& out)
{
    for (const ConnectorController* connector : connectors)
        out.append(connector->linkedConnectors);
}

// Reads the links from the data when the node has a GUI connection list, and falls back to the
// registered list otherwise. An input yields at most one connector; an output has to search the
// other nodes, since a connection is stored with the node it feeds.
std::vector<ConnectorController*> ConnectorController::getConnectedConnectors() const
{
    const std::vector<ConnectorController*> registered(linkedConnectors.begin(), linkedConnectors.end());
    const Data::DataPointerBox<Node> node = owner->getData();
    if (!node || !hasGuiConnectionList(node.get()))
        return registered;
    const GraphController* graph = owner->getGraphController();
    std::vector<ConnectorController*> result;
    if (const auto* input = dynamic_cast<const InputConnectorController*>(this)) {
        const Connection* connection = findInputConnection(node.get(), input->getIdentifier());
        // A missing graph, source controller or output gives an empty result here, not the
        // registered list.
        NodeController* source = connection && graph ? graph->getNodeController(connection->connRef.value()) : nullptr;
        if (OutputConnectorController* output = source ? source->getOutputConnector(connection->connRefOutput.value()) : nullptr)
            result.push_back(output);
        return result;
    }
    // The cast relies on a connector that is not an input being an output.
    const auto* output = static_cast<const OutputConnectorController*>(this);
    const Data::BaseObject* nodeList = node->parent();
    if (!nodeList)
        return registered;
    const unsigned int nodeUid = node->uid.value();
    // Only nodes under the same parent are searched, each through its own connections.
    nodeList->forEachChild([&](Data::BaseObject* child) {
        auto* downstream = dynamic_cast<Node*>(child);
        if (!downstream)
            return false;
        const std::vector<Connection*> visible = getNodeInputInfos(downstream);
        // Regular connections come first in the result, as the lists hold them.
        for (const bool gui : {false, true})
            for (const Connection* connection : visible) {
                const bool isGui = dynamic_cast<const QLMData::Content::GUIConnectionList*>(connection->parent());
                if (isGui == gui && feedsFrom(*connection, nodeUid, output->getOutputUid()))
                    appendInput(result, graph, downstream, connection->identifier.value());
            }
        return false;
    });
    return result;
}

// A null other removes every link found. The connections are gathered first and then removed
// together as one undoable command; false means that there was nothing to remove or no data
// modifier.
bool ConnectorController::disconnect(ConnectorController* other)
{
    std::vector<Data::DataPointerBox<Connection>> doomed;
    if (auto* input = dynamic_cast<InputConnectorController*>(this)) {
        Connection* connection = connectionOf(*input);
        // The other end is compared by its node's uid, as connRef names a node.
        if (connection && (!other || other->owner->getUid() == connection->connRef.value()))
            doomed.emplace_back(connection);
    } else {
        const auto* output = static_cast<OutputConnectorController*>(this);
        for (ConnectorController* connected : getConnectedConnectors()) {
            auto* input = dynamic_cast<InputConnectorController*>(connected);
            if (!input || (other && other != input))
                continue;
            Connection* connection = connectionOf(*input);
            // The connected inputs may come from the registered list, so the data is asked again
            // whether the connection names this output.
            if (connection && feedsFrom(*connection, owner->getUid(), output->getOutputUid()))
                doomed.emplace_back(connection);
        }
    }
    return removeConnections(std::move(doomed));
}

InputConnectorController::InputConnectorController(BaseNodeController* owner, const std::string& identifier)
    : ConnectorController(owner), identifier(identifier)
{
}

// The identifier is also the key under which the connection is looked up, so a renamed input finds
// the connection stored under its new name.
void InputConnectorController::setIdentifier(const std::string& value)
{
    if (value == identifier)
        return;
    identifier = value;
    identifierChangedSignal(identifier);
}

// The input side does the work for both directions, because the link is written on the node that
// receives it. True means that the command was handed to the modifier.
bool InputConnectorController::connect(ConnectorController* other)
{
    auto* output = dynamic_cast<OutputConnectorController*>(other);
    if (!output)
        return false;
    NodeController* source = output->getOwner();
    const Data::DataPointerBox<Node> node = getOwner()->getData();
    if (!node || !source->canLinkTo(getOwner(), identifier, output->getOutputUid()))
        return false;
    const auto modifier = Core::ComponentsTable::get<Data::DataModifierAsync>();
    if (!modifier)
        return false;
    // Plain values are taken out of the controllers, so the command does not depend on the output
    // controller.
    const unsigned int sourceUid = source->getUid();
    const unsigned int outputUid = output->getOutputUid();
    const std::string entry = identifier;
    modifier->modify(
        [node, entry, sourceUid, outputUid](Data::ModificationContext& context) {
            // The node is tested again when the command runs, as writeLink is given the raw
            // pointer.
            if (!node)
                return false;
            writeLink(context, node.get(), entry, sourceUid, outputUid);
            return true;
        },
        QCoreApplication::translate(translationContext, "Connect Nodes"), QString());
    return true;
}

ConnectorType InputConnectorController::getTypeDescriptor() const
{
    // A stored descriptor of kind 2 is not returned as it is: the owner is asked for the type
    // instead. Another kind set on the connector wins over the owner's answer.
    return typeDescriptor.kind == 2 ? getOwner()->getInputConnectorType(identifier) : typeDescriptor;
}

void InputConnectorController::onLinksChanged()
{
    if (BaseNodeController* node = getOwner())
        node->inputLinksChanged(this);
}

// Looks at the first registered link only and does not read the connection data, so it gives null
// until the link has been registered.
OutputConnectorController* InputConnectorController::getConnectedOutput() const
{
    const QList<ConnectorController*>& linked = getLinkedConnectors();
    return linked.isEmpty() ? nullptr : dynamic_cast<OutputConnectorController*>(linked.front());
}

OutputConnectorController::OutputConnectorController(BaseNodeController* owner, unsigned int outputUid)
    : ConnectorController(owner), outputUid(outputUid)
{
}

void OutputConnectorController::setIdentifier(const std::string& value)
{
    if (value == identifier)
        return;
    identifier = value;
    identifierChangedSignal(identifier);
}

bool OutputConnectorController::connect(ConnectorController* other)
{
    auto* input = dynamic_cast<InputConnectorController*>(other);
    return input && input->connect(this);
}

ConnectorType OutputConnectorController::getTypeDescriptor() const
{
    // Nothing is stored here: the uid is turned into the output's identifier and the owner gives
    // the type on each call, so a change of the node's type shows at once.
    return getOwner()->getOutputConnectorType(getOwner()->getOutputIdentifier(outputUid));
}

} // namespace Zelk::QLMDataControl
