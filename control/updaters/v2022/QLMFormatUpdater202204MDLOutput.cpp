/*
 * Rewrites ordinary MDL graphs so that their output is explicit; model graphs are skipped. For a
 * graph, one pass over its nodes collects operand names, gives graph instances an output bridging
 * and checks that the root uid names an existing node. Those findings then drive the two later
 * steps: naming the inputs, and replacing the root uid by an output entry. The node pass therefore
 * has to come first. The result tells the caller whether the document was altered.
 */
#include "control/updaters/v2022/QLMFormatUpdater202204MDLOutput.h"

#include "control/updaters/framework/UpdaterDom.h"

#include <QHash>

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

namespace {

QDomElement firstBelow(const QDomElement& element, const QString& name)
{
    // The element itself never bears the name asked for here.
    const QList<QDomElement> found = elementsNamed(element, name);
    return found.isEmpty() ? QDomElement() : found.first();
}

bool updateGraph(QDomElement graph)
{
    // Set by whichever step edits the graph, so a graph with no instances, no nameable inputs and
    // no root element reports false.
    bool changed = false;
    const QString rootUid = childValue(graph, QStringLiteral("root_node_uid"));
    QHash<QString, QString> operandNames;
    bool hasRoot = false;
    const QDomElement nodes = graph.firstChildElement(QStringLiteral("nodes"));
    for (const QDomElement& node : elementsNamed(nodes, QStringLiteral("mdl_node"))) {
        const QString uid = childValue(node, QStringLiteral("uid"));
        const QDomElement implementation = node.firstChildElement(QStringLiteral("mdl_node_implementation"));
        const QDomElement name =
            firstBelow(firstBelow(implementation, QStringLiteral("mdl_operands")), QStringLiteral("name"));
        // Nodes without a named operand get no entry, so inputs that expose them keep their
        // identifier.
        if (!name.isNull())
            operandNames.insert(uid, name.attribute(QStringLiteral("v")));
        QDomElement instance = implementation.firstChildElement(QStringLiteral("mdl_node_implementation_mdl_graph_instance"));
        if (!instance.isNull()) {
            // The bridging has uid 0 and an empty identifier, the same empty identifier that the
            // graph output gets below, so the two correspond.
            QDomElement bridging =
                appendElement(appendElement(instance, QStringLiteral("outputBridgings")), QStringLiteral("outputBridging"));
            appendLeaf(bridging, QStringLiteral("uid"), QStringLiteral("0"));
            appendLeaf(bridging, QStringLiteral("identifier"), QString());
            changed = true;
        }
        // An empty root uid names no node, even a node without uid.
        if (!rootUid.isEmpty() && uid == rootUid)
            hasRoot = true;
    }
    for (QDomElement input : elementsNamed(graph, QStringLiteral("mdl_input"))) {
        const QString name = operandNames.value(childValue(input, QStringLiteral("nodeuid")));
        if (name.isEmpty())
            continue;
        // An existing identifier is overwritten; one is created only where it is missing, so the
        // input does not end up with two.
        QDomElement identifier = input.firstChildElement(QStringLiteral("identifier"));
        if (identifier.isNull())
            identifier = appendElement(input, QStringLiteral("identifier"));
        identifier.setAttribute(QStringLiteral("v"), name);
        changed = true;
    }
    // Replaced, not kept beside the output: the package reader knows no such element.
    if (QDomElement root = graph.firstChildElement(QStringLiteral("root_node_uid")); !root.isNull()) {
        // Removal does not depend on hasRoot. With root uid 12 and a node 12, the element goes and
        // an output with nodeuid 12 is added; with no node 12, the element goes and no output
        // replaces it.
        graph.removeChild(root);
        changed = true;
    }
    if (hasRoot) {
        QDomElement output = appendElement(appendElement(graph, QStringLiteral("outputs")), QStringLiteral("mdl_output"));
        appendLeaf(output, QStringLiteral("nodeuid"), rootUid);
        appendLeaf(output, QStringLiteral("identifier"), QString());
        changed = true;
    }
    return changed;
}

} // namespace

const FormatUpdaterTexts QLMFormatUpdater202204MDLOutput::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202204MDLOutput",
    nullptr,
    "Update input and output specifications in MDL graphs",
    "Replace the root node uid <root_node_uid> by a <mdl_output>, and adds the matching <outputBridgings> in "
    "<mdl_node_implementation_mdl_graph_instance>.\nAlso copy the inputs name from the exposed constant node to the "
    "matching <mdlinput>.",
    "The MDL graph has been updated successfully",
};

bool QLMFormatUpdater202204MDLOutput::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&,
                                                Core::ProgressCB*) const
{
    bool changed = false;
    // The call stands left of the "or": the other way round, the first changed graph would stop
    // the later ones from being updated.
    for (const QDomElement& graph : elementsNamed(document, QStringLiteral("mdl_graph")))
        if (!isModelGraph(graph))
            changed = updateGraph(graph) || changed;
    return changed;
}

} // namespace Zelk::QLMDataControl
