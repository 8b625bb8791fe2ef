/*
 * Explains a root's value by walking from the root node towards the node that gives it, adding one
 * clause to the sentence per step. A dot leads to the node linked into it, a graph instance to the
 * root of the graph it references. The walk ends at a constant, at a missing link or root, or at a
 * node of another kind.
 */
#include "control/mdl/checks/MDLValueRoot.h"

#include "package/mdl/MDLGraph.h"
#include "control/mdl/checks/MDLEvaluationFailure.h"
#include "control/mdl/exporters/MDLExporter.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerMDLGraphInstance.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <QObject>

#include <unordered_set>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

// The node feeding a dot's one input; null when nothing is linked into it.
ModuleDataControl::ModuleNodeController* sourceOfDot(const ModuleDataControl::ModuleNodeController& dot)
{
    // Null also when the output's owner is no module node, so the caller reports that case like a
    // dot without a link.
    const auto& inputs = dot.getInputConnectors();
    const auto* output = inputs.isEmpty() ? nullptr : inputs.front()->getConnectedOutput();
    return output ? dynamic_cast<ModuleDataControl::ModuleNodeController*>(output->getOwner()) : nullptr;
}

} // namespace

QString describeValueRoot(MDLGraphController* graph)
{
    ModuleDataControl::ModuleNodeController* node = graph ? graph->getRootNodeController() : nullptr;
    if (!node || !node->getMDLGraphNode())
        return QString();
    QString text = describeNode(*node->getMDLGraphNode());
    // The evaluation check refuses cycles before this runs; the set only guards the walk.
    std::unordered_set<const ModuleDataControl::ModuleNodeController*> visited;
    // A node met a second time makes the insert fail, which ends the loop with the closing text
    // below.
    while (node && node->getMDLGraphNode() && visited.insert(node).second) {
        const Zelk::Data::BaseObject* implementation = node->getMDLGraphNode()->implementation.value();
        ModuleDataControl::ModuleNodeController* next = nullptr;
        if (dynamic_cast<const MDLGraphNodeImplementationConstant*>(implementation))
            return text + QObject::tr(" is a constant: a value, not an instance of an MDL definition");
        if (dynamic_cast<const MDLGraphNodeImplementationPassthrough*>(implementation)) {
            next = sourceOfDot(*node);
            if (!next || !next->getMDLGraphNode())
                return text + QObject::tr(" is a dot with nothing linked into it");
            // The clause ends in "which" because the next round starts with a verb, so each
            // branch's text has to read on from here and from "whose root node 3" alike.
            text += QObject::tr(" is a dot fed by %1, which").arg(describeNode(*next->getMDLGraphNode()));
        } else if (const auto* instance = dynamic_cast<const MDLGraphNodeControllerMDLGraphInstance*>(node)) {
            MDLGraphController* referenced = instance->getReferencedMDLGraphController();
            next = referenced ? referenced->getRootNodeController() : nullptr;
            if (!next || !next->getMDLGraphNode())
                return text + QObject::tr(" instances an MDL graph without root");
            // The path lookup takes a non-const pointer; the graph is only asked for its path
            // here.
            auto* referencedGraph = const_cast<MDLGraph*>(referenced->getGraph().get());
            text += QObject::tr(" instances the MDL graph '%1', whose root %2")
                        .arg(QString::fromStdString(MDLExporter::getObjectPath(MDLExporter::ObjectBox(referencedGraph))),
                             describeNode(*next->getMDLGraphNode()));
        } else {
            // Definition instances and other implementations end the walk here, since they pass no
            // single source on.
            break;
        }
        node = next;
    }
    return text + QObject::tr(" gives no instance of an MDL definition");
}

} // namespace Dyx::MDLDataControl
