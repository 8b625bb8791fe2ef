/*
 * Holds the ordered connectors of one node, announces each change to them and answers lookups,
 * upstream walks and type queries from them. List edits go through the shared templates below,
 * whose signals carry positions that ConnectorLink uses to pair and unpair its ends. Connectors in
 * the lists belong to the node: clearing and destruction delete them, while removal only takes
 * them out. Link notifications run a virtual hook and then a signal, and a changed user id is
 * passed on to the stored connections of pass-through nodes downstream.
 */
#include "control/qlm/controllers/nodes/NodeController.h"

#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "control/qlm/controllers/nodes/BaseNodeController.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/graphs/GraphController.h"

#include <unordered_set>

namespace Zelk::QLMDataControl {

namespace {

// Positions travel as signed ints widened to 64 bits: "not found" arrives with all bits set.
unsigned long long widen(int position)
{
    // For example -1 becomes 18446744073709551615, which is beyond any list size, so a handler
    // that checks the index against the size rejects it.
    return static_cast<unsigned long long>(static_cast<long long>(position));
}

// The position the connector took.
template <class Connector>
unsigned long long insertConnector(QList<Connector*>& list, Connector* connector, unsigned long long index)
{
    // The comparison is unsigned, so -1 passed as an index counts as huge and appends. On a list
    // of 3, index 1 stays 1 and index 7 becomes 3.
    const auto position = static_cast<qsizetype>(std::min<unsigned long long>(index, list.size()));
    list.insert(position, connector);
    return static_cast<unsigned long long>(position);
}

// Takes the connector out without deleting it. The first signal fires while the list still holds
// it, the second when it is gone. Both also fire for a connector that is not in the list, then
// with all bits set. The position is found before the first signal, so a handler must not reorder
// the list.
template <class Connector>
void takeConnector(QList<Connector*>& list, Connector* connector, NodeController::ListSignal& aboutToBeRemoved,
                   NodeController::ListSignal& removed)
{
    const int position = static_cast<int>(list.indexOf(connector));
    aboutToBeRemoved(widen(position));
    if (position >= 0)
        list.removeAt(position);
    removed(widen(position));
}

// The new index is the place the connector has after the move: with a, b, c, moving a to 2 gives
// b, c, a and signals 0 and 2. An unknown connector, an unchanged place or an index equal to the
// size or above does nothing and sends no signal.
template <class Connector>
void moveConnector(QList<Connector*>& list, Connector* connector, unsigned long long newIndex,
                   NodeController::MoveSignal& moved)
{
    const int from = static_cast<int>(list.indexOf(connector));
    if (widen(from) == newIndex || from < 0 || newIndex >= static_cast<unsigned long long>(list.size()))
        return;
    list.move(from, static_cast<qsizetype>(newIndex));
    moved(widen(from), newIndex);
}

// Each connector leaves the front of the list between its two signals, so that handlers
// see the list as it is (a link still paired with a later connector unpairs it in time).
template <class Connector>
void clearConnectors(QList<Connector*>& list, NodeController::ListSignal& aboutToBeRemoved,
                     NodeController::ListSignal& removed)
{
    while (!list.isEmpty()) {
        Connector* connector = list.front();
        aboutToBeRemoved(0);
        list.removeFirst();
        removed(0);
        // Deleted only after both signals, so a handler that kept the pointer can still use it
        // until removed returns.
        delete connector;
    }
}

// Gives the first match when identifiers repeat, and -1 when there is none. Null entries are
// skipped but still count as positions.
template <class Connector>
int indexByIdentifier(const QList<Connector*>& list, const std::string& identifier)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->getIdentifier() == identifier)
            return static_cast<int>(i);
    return -1;
}

// The node controller that owns the output feeding the input, or null.
NodeController* upstreamOf(const InputConnectorController& input, bool onlyWhenSingle)
{
    const std::vector<ConnectorController*> connected = input.getConnectedConnectors();
    // With onlyWhenSingle an input with two or more connections counts as having no upstream node;
    // without it the first connection is followed.
    if (connected.empty() || (onlyWhenSingle && connected.size() != 1))
        return nullptr;
    return connected.front()->getOwner();
}

} // namespace

NodeController::NodeController(const Data::DataPointerBox<QLMData::Content::Node>& node, GraphController* graphController)
    : node(node), graphController(graphController)
{
    // The box must hold a node here, since it is dereferenced. Changes of the user id then arrive
    // at onUserIdChanged.
    node->userId.addListener(&nodeListener);
}

// No list signals are sent here, unlike in the clear methods. A ConnectorLink keeps plain pointers
// to these connectors, so it must have released them through nodeRemoved before this runs.
NodeController::~NodeController()
{
    for (InputConnectorController* connector : inputConnectors)
        delete connector;
    for (OutputConnectorController* connector : outputConnectors)
        delete connector;
}

unsigned int NodeController::getUid() const
{
    // A node deleted for good (its undo history gone) leaves the box empty.
    return node ? node->uid.value() : 0;
}

ConnectorType NodeController::getInputTypeDescriptor(const std::string&) const
{
    // An empty descriptor has kind 2, no type flags and no name.
    return {};
}

ConnectorType NodeController::getOutputTypeDescriptor(const std::string&) const
{
    return {};
}

ConnectorType NodeController::getInputConnectorType(const std::string& input) const
{
    // Goes through the virtual query, so a derived class that overrides only
    // getInputTypeDescriptor changes this answer as well.
    return getInputTypeDescriptor(input);
}

bool NodeController::isPassThrough() const
{
    // While this is false, onUserIdChanged ignores changes of the user id, and nodes upstream
    // leave the display type of their links into this node alone.
    return false;
}

ConnectorType NodeController::getOutputConnectorType(const std::string& output) const
{
    return getOutputTypeDescriptor(output);
}

bool NodeController::isInputTypeDynamic(const std::string&) const
{
    return false;
}

bool NodeController::isInputConnectorTypeDynamic(const std::string& input) const
{
    return isInputTypeDynamic(input);
}

std::string NodeController::getOutputIdentifier(unsigned int outputUid) const
{
    const OutputConnectorController* output = getOutputConnector(outputUid);
    return output ? output->getIdentifier() : std::string();
}

// Here this node is the source and the target receives the link. The walk starts at this node, so
// linking a node to itself fails on the first step. If A feeds B and B feeds C through single
// connections, C to A is refused once the walk reaches A, while A to C passes.
bool NodeController::canLinkTo(NodeController* target, const std::string& inputIdentifier, unsigned int outputUid) const
{
    // Cycle test: the target must not be this node or lie upstream of it.
    std::vector<const NodeController*> stack{this};
    std::unordered_set<const NodeController*> visited;
    while (!stack.empty()) {
        const NodeController* current = stack.back();
        stack.pop_back();
        if (current == target)
            return false;
        // Nodes are marked when they are taken off the stack, so one reached by two paths may be
        // pushed twice; the mark still keeps the walk from going round forever.
        for (const InputConnectorController* input : current->inputConnectors)
            if (const NodeController* upstream = upstreamOf(*input, true); upstream && !visited.contains(upstream))
                stack.push_back(upstream);
        visited.insert(current);
    }
    const OutputConnectorController* output = getOutputConnector(outputUid);
    // An unknown output has no links that could be repeated, so the result of the walk stands.
    if (!output)
        return true;
    for (const ConnectorController* connected : output->getConnectedConnectors())
        if (connected->getOwner() == target && connected->getIdentifier() == inputIdentifier)
            return false;
    return true;
}

bool NodeController::areTypesCompatible(const std::string& outputIdentifier, const std::string& inputIdentifier,
                                        NodeController* target) const
{
    // Kind, flags and name must all be equal; nothing is converted. Two nodes that keep the
    // default queries both answer with the empty descriptor and therefore match.
    return getOutputConnectorType(outputIdentifier) == target->getInputConnectorType(inputIdentifier);
}

QString NodeController::getIdentifier() const
{
    return {};
}

QString NodeController::getLabel() const
{
    return {};
}

QString NodeController::getDescription() const
{
    return {};
}

ConnectorType NodeController::getNodeTypeDescriptor() const
{
    return {};
}

GraphController* NodeController::getReferencedGraphController() const
{
    return nullptr;
}

void NodeController::onOutputLinked(Data::ModificationContext*, ConnectorLink*) {}
void NodeController::onInputLinked(Data::ModificationContext*, ConnectorLink*) {}
void NodeController::onOutputUnlinked(Data::ModificationContext*, ConnectorLink*) {}
void NodeController::onInputUnlinked(Data::ModificationContext*, ConnectorLink*) {}
void NodeController::onInputConnectorAdded(unsigned long long)
{
}

void NodeController::addInputConnector(InputConnectorController* connector, unsigned long long index)
{
    const unsigned long long position = insertConnector(inputConnectors, connector, index);
    // The hook and the signal both get the place actually taken: index 10 on a list of 2 is
    // reported as 2.
    onInputConnectorAdded(position);
    inputConnectorAdded(position);
}

void NodeController::addOutputConnector(OutputConnectorController* connector, unsigned long long index)
{
    // The argument is evaluated first, so the connector is already in the list when the slots run.
    outputConnectorAdded(insertConnector(outputConnectors, connector, index));
}

void NodeController::removeInputConnector(InputConnectorController* connector)
{
    takeConnector(inputConnectors, connector, inputConnectorAboutToBeRemoved, inputConnectorRemoved);
}

void NodeController::removeOutputConnector(OutputConnectorController* connector)
{
    takeConnector(outputConnectors, connector, outputConnectorAboutToBeRemoved, outputConnectorRemoved);
}

void NodeController::moveInputConnector(InputConnectorController* connector, unsigned long long newIndex)
{
    moveConnector(inputConnectors, connector, newIndex, inputConnectorMoved);
}

void NodeController::moveOutputConnector(OutputConnectorController* connector, unsigned long long newIndex)
{
    moveConnector(outputConnectors, connector, newIndex, outputConnectorMoved);
}

void NodeController::clearInputConnectors()
{
    clearConnectors(inputConnectors, inputConnectorAboutToBeRemoved, inputConnectorRemoved);
}

void NodeController::clearOutputConnectors()
{
    clearConnectors(outputConnectors, outputConnectorAboutToBeRemoved, outputConnectorRemoved);
}

InputConnectorController* NodeController::getInputConnectorByIdentifier(const std::string& identifier) const
{
    const int index = indexByIdentifier(inputConnectors, identifier);
    return index < 0 ? nullptr : inputConnectors[index];
}

OutputConnectorController* NodeController::getOutputConnectorByIdentifier(const std::string& identifier) const
{
    const int index = indexByIdentifier(outputConnectors, identifier);
    return index < 0 ? nullptr : outputConnectors[index];
}

int NodeController::getInputConnectorIndex(const std::string& identifier) const
{
    return indexByIdentifier(inputConnectors, identifier);
}

int NodeController::getOutputConnectorIndex(const std::string& identifier) const
{
    return indexByIdentifier(outputConnectors, identifier);
}

OutputConnectorController* NodeController::getOutputConnector(unsigned int outputUid) const
{
    const int index = getOutputConnectorIndexByUid(outputUid);
    return index < 0 ? nullptr : outputConnectors[index];
}

// The uid 0 shortcut ignores the output's own uid. With a single output of uid 7, both 0 and 7
// give index 0 and 5 gives -1; with two outputs, 0 has to match a real uid.
int NodeController::getOutputConnectorIndexByUid(unsigned int outputUid) const
{
    if (outputUid == 0 && outputConnectors.size() == 1)
        return 0;
    for (qsizetype i = 0; i < outputConnectors.size(); ++i)
        if (outputConnectors[i] && outputConnectors[i]->getOutputUid() == outputUid)
            return static_cast<int>(i);
    return -1;
}

void NodeController::setInputConnectorTypeDescriptor(const std::string& identifier, const ConnectorType& type)
{
    // An unknown identifier is ignored. Storing a type of kind 2 hands the question back to the
    // node.
    if (InputConnectorController* input = getInputConnectorByIdentifier(identifier))
        input->setTypeDescriptor(type);
}

// The output must belong to this node. Types are asked from the two node controllers by
// identifier, so a type stored on the input counts only if its owner's getInputConnectorType takes
// it into account.
bool NodeController::areConnectorsCompatible(OutputConnectorController* output, InputConnectorController* input) const
{
    return areTypesCompatible(output->getIdentifier(), input->getIdentifier(), input->getOwner());
}

void NodeController::collectUpstreamNodeControllers(QList<BaseNodeController*>& list, bool recursive) const
{
    for (const InputConnectorController* input : inputConnectors) {
        auto* upstream = dynamic_cast<BaseNodeController*>(upstreamOf(*input, false));
        // Skipping nodes already listed also ends the recursion. If A feeds B and C and both feed
        // D, the recursive call on D gives B, A, C. Nodes the caller had in the list beforehand
        // are not followed further.
        if (!upstream || list.contains(upstream))
            continue;
        list.append(upstream);
        if (recursive)
            upstream->collectUpstreamNodeControllers(list, true);
    }
}

// Only the hook receives the context; the slots get just the link. The three methods below work
// the same way.
void NodeController::notifyOutputLinked(Data::ModificationContext* context, ConnectorLink* link)
{
    onOutputLinked(context, link);
    outputLinked(link);
}

void NodeController::notifyInputLinked(Data::ModificationContext* context, ConnectorLink* link)
{
    onInputLinked(context, link);
    inputLinked(link);
}

void NodeController::notifyOutputUnlinked(Data::ModificationContext* context, ConnectorLink* link)
{
    onOutputUnlinked(context, link);
    outputUnlinked(link);
}

void NodeController::notifyInputUnlinked(Data::ModificationContext* context, ConnectorLink* link)
{
    onInputUnlinked(context, link);
    inputUnlinked(link);
}

void NodeController::onUserIdChanged(const Data::DataMessage& message)
{
    // The new display types are written into the context of the change itself, so a message
    // without one cannot be passed on.
    if (!node || !node->isInDataTree() || !isPassThrough() || !message.context)
        return;
    setDownstreamLinkDisplayType(node->userId.value().empty() ? 0u : 1u, *message.context);
}

void NodeController::setDownstreamLinkDisplayType(unsigned int type, Data::ModificationContext& context)
{
    const unsigned int uid = getUid();
    // Walks the links registered by ConnectorLink, so a link with a missing end is not reached.
    for (const OutputConnectorController* output : outputConnectors)
        for (ConnectorController* connected : output->getLinkedConnectors()) {
            NodeController* downstream = connected->getOwner();
            if (!downstream->isPassThrough() || !downstream->node)
                continue;
            // A connection is stored with the receiving node, so the entry is searched there by
            // this node's uid and the input's identifier. The cast is unchecked and relies on the
            // list holding only Connection objects. Entries that already have the wanted type are
            // not written again.
            for (Data::BaseObject* child : downstream->node->connections) {
                auto* connection = static_cast<QLMData::Content::Connection*>(child);
                if (connection->connRef.value() == uid && connection->identifier.value() == connected->getIdentifier()
                    && connection->displayType.value() != type)
                    connection->displayType.setValue(context, type);
            }
        }
}

} // namespace Zelk::QLMDataControl
