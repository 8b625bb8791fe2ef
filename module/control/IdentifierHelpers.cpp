/*
 * Picks free identifiers for graph inputs and outputs, and tells whether an input or output of a
 * graph instance is wired up. Name checks go through a listener that finds graph inputs or outputs
 * by identifier. Connection checks climb from the instance to its node: an input is looked up in
 * the node's own connections, an output in those of the nodes around it.
 */
#include "module/control/IdentifierHelpers.h"

#include "mdl/content/MDLGraph.h"
#include "module/control/ModuleGraphController.h"
#include "module/control/ModuleGraphIOListener.h"
#include "qlm/content/UniqueIdentifier.h"

namespace Dyx::ModuleDataControl {

namespace {

// The node that holds the implementation: its union's parent.
const MDLData::Content::MDLGraphNode* nodeOf(const MDLData::Content::MDLGraphNodeImplementationMDLGraphInstance& implementation)
{
    const Zelk::Data::BaseObject* union_ = implementation.parent();
    // Null if the instance is detached or sits under something other than an MDLGraphNode; both
    // connection checks then answer false.
    return union_ ? dynamic_cast<const MDLData::Content::MDLGraphNode*>(union_->parent()) : nullptr;
}

} // namespace

bool isIdentifierUsed(const ModuleGraphIOListener& listener, const QString& identifier)
{
    return listener.findGraphIO(identifier.toStdString()) != nullptr;
}

QString makeUniqueIdentifier(const QString& text, const QString& fallback, const ModuleGraphIOListener& listener)
{
    // The lambda answers true for a name already in use. It holds the listener by reference, so it
    // must not outlive this call.
    return Zelk::QLMData::makeUniqueIdentifier(text, fallback,
                                               [&listener](const QString& candidate) { return isIdentifierUsed(listener, candidate); });
}

QString makeUniqueInputIdentifier(const ModuleGraphController* controller, const QString& text)
{
    // Empty text becomes "constant". Without a controller there is nothing to compare with, so the
    // base name is returned unchanged and may not be unique.
    const QString base = text.isEmpty() ? QStringLiteral("constant") : text;
    return controller ? makeUniqueIdentifier(base, QString(), controller->getInputsListener()) : base;
}

bool isInstanceInputConnected(const std::string& name, const MDLData::Content::MDLGraphNodeImplementationMDLGraphInstance& implementation)
{
    const MDLData::Content::MDLGraphNode* node = nodeOf(implementation);
    if (!node)
        return false;
    // A connection is stored at the node that receives it, so the node's own list is enough for an
    // input.
    for (const Zelk::Data::BaseObject* child : node->connections)
        if (static_cast<const Zelk::QLMData::Content::Connection*>(child)->identifier.value() == name)
            return true;
    return false;
}

bool isInstanceOutputConnected(const std::string& name, const MDLData::Content::MDLGraphNodeImplementationMDLGraphInstance& implementation)
{
    // Connections refer to an output by uid, not by name, so the name is first translated through
    // the instance's output bridgings.
    const Zelk::QLMData::Content::OutputBridging* bridging = nullptr;
    for (const Zelk::Data::BaseObject* child : implementation.outputBridgings)
        if (const auto* candidate = static_cast<const Zelk::QLMData::Content::OutputBridging*>(child);
            candidate->identifier.value() == name) {
            bridging = candidate;
            break;
        }
    const MDLData::Content::MDLGraphNode* node = nodeOf(implementation);
    const Zelk::Data::BaseObject* nodes = node ? node->parent() : nullptr;
    // A non-null nodes also proves that node is set, which the lambda below depends on.
    if (!bridging || !nodes)
        return false;
    bool connected = false;
    nodes->forEachChild([&](Zelk::Data::BaseObject* child) {
        const auto* other = dynamic_cast<const Zelk::QLMData::Content::Node*>(child);
        if (!other)
            return false;
        for (const Zelk::Data::BaseObject* item : other->connections) {
            const auto* connection = static_cast<const Zelk::QLMData::Content::Connection*>(item);
            // Both uids must match. For node 10 and bridging 3, a connection to 10 and 3 counts,
            // while one to 10 and 4 uses another output of the same node.
            if (connection->connRef.value() == node->uid.value() && connection->connRefOutput.value() == bridging->uid.value()) {
                connected = true;
                return true;
            }
        }
        return false;
    });
    return connected;
}

} // namespace Dyx::ModuleDataControl
