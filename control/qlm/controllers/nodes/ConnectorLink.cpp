/*
 * Joins the two connectors of one stored connection for as long as both can be found. The
 * constructor looks up both ends; after that the owner's nodeAdded and nodeRemoved calls and the
 * watches on the node controllers' list signals fill or clear them. A connector pointer is set
 * only while the node pointer of its side is set. Whenever the pair forms or breaks, both
 * connectors' lists of linked connectors change together, and rebind then moves the watches to
 * match the new state.
 */
#include "control/qlm/controllers/nodes/ConnectorLink.h"

#include "control/qlm/connections/ConnectionsListener.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/graphs/GraphController.h"
#include "control/qlm/controllers/nodes/NodeController.h"

namespace Zelk::QLMDataControl {

// Either end may be absent at this point. A missing node leaves its side empty until nodeAdded
// supplies it, while a present node without the connector gets a connector-added watch from
// rebind.
ConnectorLink::ConnectorLink(GraphController* owner, const ConnectionDataInfo& info)
    : nodeUid(info.nodeUid), identifier(info.identifier), connRef(info.connRef),
      connRefOutput(info.connRefOutput)
{
    outputNode = owner->getNodeController(connRef);
    if (outputNode)
        outputConnector = outputNode->getOutputConnector(connRefOutput);
    inputNode = owner->getNodeController(nodeUid);
    if (inputNode)
        inputConnector = inputNode->getInputConnectorByIdentifier(identifier);
    // With only one end known nothing is registered, so no connector lists a partner that is not
    // there.
    if (outputConnector && inputConnector) {
        outputConnector->addLinkedConnector(inputConnector);
        inputConnector->addLinkedConnector(outputConnector);
    }
    rebind();
}

ConnectorLink::~ConnectorLink()
{
    // Only the list entries need undoing here: the scoped watches disconnect themselves when the
    // members are destroyed.
    if (outputConnector && inputConnector) {
        outputConnector->removeLinkedConnector(inputConnector);
        inputConnector->removeLinkedConnector(outputConnector);
    }
}

// One watch per side: connector-added while the connector is missing, connector-removed
// once it is known. A side without its node controller is left alone.
void ConnectorLink::rebind()
{
    if (outputNode) {
        if (!outputConnector) {
            // When an output is leaving, this runs inside the slot of the very watch it
            // disconnects, which Boost.Signals2 allows.
            outputRemovedWatch.disconnect();
            // The connected() test lets rebind run again in an unchanged state without replacing a
            // working watch.
            if (!outputAddedWatch.connected())
                outputAddedWatch = outputNode->outputConnectorAdded.connect(
                    [this](unsigned long long index) { onOutputConnectorAdded(index); });
        } else {
            outputAddedWatch.disconnect();
            if (!outputRemovedWatch.connected())
                outputRemovedWatch = outputNode->outputConnectorAboutToBeRemoved.connect(
                    [this](unsigned long long index) { onOutputConnectorRemoved(index); });
        }
    }
    if (inputNode) {
        if (!inputConnector) {
            inputRemovedWatch.disconnect();
            if (!inputAddedWatch.connected())
                inputAddedWatch = inputNode->inputConnectorAdded.connect(
                    [this](unsigned long long index) { onInputConnectorAdded(index); });
        } else {
            inputAddedWatch.disconnect();
            if (!inputRemovedWatch.connected())
                inputRemovedWatch = inputNode->inputConnectorAboutToBeRemoved.connect(
                    [this](unsigned long long index) { onInputConnectorRemoved(index); });
        }
    }
}

// A node controller usually has its connectors before it is inserted (a node put back by
// an undo, say): the link takes them at once, or later from the connector-added watch.
void ConnectorLink::nodeAdded(NodeController* added)
{
    bool changed = false;
    // Only an empty side is filled, so a held end is never replaced. The two sides are tested
    // separately because one node may be both when connRef equals nodeUid.
    if (!outputNode && added->getUid() == connRef) {
        outputNode = added;
        outputConnector = added->getOutputConnector(connRefOutput);
        changed = true;
    }
    if (!inputNode && added->getUid() == nodeUid) {
        inputNode = added;
        inputConnector = added->getInputConnectorByIdentifier(identifier);
        changed = true;
    }
    if (!changed)
        return;
    // Getting here means that one side had no node until now, so the pair was not registered
    // before and no entry is doubled.
    if (outputConnector && inputConnector) {
        outputConnector->addLinkedConnector(inputConnector);
        inputConnector->addLinkedConnector(outputConnector);
    }
    rebind();
}

void ConnectorLink::nodeRemoved(const NodeController* removed)
{
    const bool outputStays = outputNode != removed;
    const bool inputStays = inputNode != removed;
    if (outputStays && inputStays)
        return;
    // Both ends forget each other: the departing node's controller is still alive here and may
    // come back (undo, a move) or be deleted later, and an entry left on either side would then
    // be doubled or point at a deleted connector.
    if (outputConnector && inputConnector) {
        inputConnector->removeLinkedConnector(outputConnector);
        outputConnector->removeLinkedConnector(inputConnector);
    }
    if (!outputStays) {
        // The watches must go before the node pointer is cleared, because rebind skips a side
        // without a node and would leave them connected.
        outputAddedWatch.disconnect();
        outputRemovedWatch.disconnect();
        outputNode = nullptr;
        outputConnector = nullptr;
    }
    if (!inputStays) {
        inputAddedWatch.disconnect();
        inputRemovedWatch.disconnect();
        inputNode = nullptr;
        inputConnector = nullptr;
    }
    rebind();
}

void ConnectorLink::onOutputConnectorAdded(unsigned long long index)
{
    if (!outputNode || outputConnector || index >= static_cast<unsigned long long>(outputNode->getOutputConnectors().size()))
        return;
    OutputConnectorController* added = outputNode->getOutputConnectors().at(static_cast<qsizetype>(index));
    if (!added || added->getOutputUid() != connRefOutput)
        return;
    outputConnector = added;
    if (inputConnector) {
        inputConnector->addLinkedConnector(outputConnector);
        outputConnector->addLinkedConnector(inputConnector);
    }
    rebind();
}

// Runs on the about-to-be-removed signal, while the connector is still in the list and the index
// still leads to it. Other outputs of the node arrive here too and are told apart by pointer.
// Removing a connector the list does not hold reports an index with all bits set, which the size
// test turns away.
void ConnectorLink::onOutputConnectorRemoved(unsigned long long index)
{
    if (!outputNode || index >= static_cast<unsigned long long>(outputNode->getOutputConnectors().size())
        || outputNode->getOutputConnectors().at(static_cast<qsizetype>(index)) != outputConnector)
        return;
    if (inputConnector) {
        inputConnector->removeLinkedConnector(outputConnector);
        outputConnector->removeLinkedConnector(inputConnector);
    }
    // Cleared before rebind so that it goes back to waiting for an added output.
    outputConnector = nullptr;
    rebind();
}

void ConnectorLink::onInputConnectorAdded(unsigned long long index)
{
    if (!inputNode || inputConnector || index >= static_cast<unsigned long long>(inputNode->getInputConnectors().size()))
        return;
    InputConnectorController* added = inputNode->getInputConnectors().at(static_cast<qsizetype>(index));
    // The comparison uses the current identifier, so after setIdentifier an input has to carry the
    // new name to be taken.
    if (!added || added->getIdentifier() != identifier)
        return;
    inputConnector = added;
    if (outputConnector) {
        outputConnector->addLinkedConnector(inputConnector);
        inputConnector->addLinkedConnector(outputConnector);
    }
    rebind();
}

void ConnectorLink::onInputConnectorRemoved(unsigned long long index)
{
    if (!inputNode || index >= static_cast<unsigned long long>(inputNode->getInputConnectors().size())
        || inputNode->getInputConnectors().at(static_cast<qsizetype>(index)) != inputConnector)
        return;
    // Unpairing needs both pointers, so it comes before the input is forgotten.
    if (outputConnector) {
        outputConnector->removeLinkedConnector(inputConnector);
        inputConnector->removeLinkedConnector(outputConnector);
    }
    inputConnector = nullptr;
    rebind();
}

} // namespace Zelk::QLMDataControl
