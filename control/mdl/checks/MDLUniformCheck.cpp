/*
 * Finds the first link that carries a varying value into a uniform parameter of an instance node
 * and returns it as one readable line. The search first pairs the graph's nodes with their
 * controllers, then collects the nodes that are varying by their own result type, and spreads that
 * set along the links until it stops growing. Only then are the links into instances tested, since
 * a node's variability may come from far upstream. The small helpers answer the type questions
 * from the controllers' modifiers, and the graph itself is not changed.
 */
#include "control/mdl/checks/MDLUniformCheck.h"

#include "package/mdl/MDLGraph.h"
#include "control/mdl/exporters/MDLExporter.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeControllerConstant.h"
#include "control/mdl/nodes/MDLGraphNodeControllerInstance.h"
#include "mdl/wrapper/types/MDLType.h"

#include <QObject>

#include <unordered_map>
#include <unordered_set>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

using Link = Zelk::QLMData::Content::Connection;

// An input without a known type counts as not uniform: it lets varying values through and is not
// reported.
bool isUniformInput(const MDLGraphNodeController& node, const std::string& input)
{
    const auto type = node.getInputType(input);
    return type && (type->getModifier() & UniformTypeModifier);
}

// Whether the node's result type is varying, whatever its inputs carry.
bool isVaryingSource(const MDLGraphNode& node, const MDLGraphNodeController& controller)
{
    // Only constants and instances can start the spread; other kinds become varying through their
    // links alone.
    if (dynamic_cast<const MDLGraphNodeImplementationConstant*>(node.implementation.value()))
        return (controller.getOutputTypeModifier(-1) & VaryingTypeModifier) != 0;
    return dynamic_cast<const MDLGraphNodeImplementationMDLInstance*>(node.implementation.value())
           && (controller.getOutputTypeModifier(-1) & VaryingTypeModifier);
}

// Whether a varying input makes the node's result varying: instances whose result is not
// declared uniform, dot nodes and selectors.
bool passesVarying(const MDLGraphNode& node, const MDLGraphNodeController& controller)
{
    const Zelk::Data::BaseObject* implementation = node.implementation.value();
    // These two kinds pass varying values on whatever their output modifier says, so they are
    // decided before it is read.
    if (dynamic_cast<const MDLGraphNodeImplementationPassthrough*>(implementation)
        || dynamic_cast<const MDLGraphNodeImplementationSelector*>(implementation))
        return true;
    return dynamic_cast<const MDLGraphNodeImplementationMDLInstance*>(implementation)
           && !(controller.getOutputTypeModifier(-1) & UniformTypeModifier);
}

// "<uid> [(<user id>)]", and the parameter name of an exposed constant.
QString nodeName(const MDLGraphNode& node, const MDLGraphNodeController& controller)
{
    // With uid 7 and user id "tint" this gives "7 (tint)"; an empty user id leaves just "7".
    QString name = QString::number(node.uid.value());
    if (!node.userId.value().empty())
        name += QStringLiteral(" (%1)").arg(QString::fromStdString(node.userId.value()));
    if (const auto* constant = dynamic_cast<const MDLGraphNodeControllerConstant*>(&controller); constant && constant->isExposed())
        name += QObject::tr(" (exposed parameter '%1')").arg(QString::fromStdString(constant->getConstantName()));
    return name;
}

} // namespace

std::optional<QString> findVaryingIntoUniform(MDLGraphController* graph)
{
    const MDLGraph* content = graph ? graph->getGraph().get() : nullptr;
    if (!content)
        return std::nullopt;
    std::unordered_map<unsigned int, const MDLGraphNode*> nodes;
    std::unordered_map<const MDLGraphNode*, const MDLGraphNodeController*> controllers;
    for (const Zelk::Data::BaseObject* child : content->nodes) {
        const auto* node = static_cast<const MDLGraphNode*>(child);
        const auto* controller = dynamic_cast<const MDLGraphNodeController*>(graph->getNodeController(node->uid.value()));
        // The first node with a controller wins a uid. A later duplicate, or a node without a
        // controller, enters neither map, so it is neither a source nor checked below. Both maps
        // therefore hold the same nodes.
        if (controller && nodes.emplace(node->uid.value(), node).second)
            controllers.emplace(node, controller);
    }
    // Null when the link names a uid that is not in the map; callers must test for it.
    const auto sourceOf = [&](const Link& link) -> const MDLGraphNode* {
        const auto found = nodes.find(link.connRef.value());
        return found == nodes.end() ? nullptr : found->second;
    };

    // The varying nodes, grown until nothing changes: a pass per step of the longest chain,
    // without recursion, so that neither a long chain nor a cycle can hurt.
    std::unordered_set<const MDLGraphNode*> varying;
    for (const auto& [node, controller] : controllers)
        if (isVaryingSource(*node, *controller))
            varying.insert(node);
    // Each repeated pass has added at least one node, so the loop ends. For varying constant 1
    // linked to dot 2 linked to instance 3, the set grows from {1} to {1, 2, 3}, in one or two
    // passes depending on map order, and a last pass adds nothing.
    for (bool grown = true; grown;) {
        grown = false;
        for (const auto& [node, controller] : controllers) {
            if (varying.count(node) || !passesVarying(*node, *controller))
                continue;
            for (const Zelk::Data::BaseObject* child : node->connections) {
                const auto* link = static_cast<const Link*>(child);
                const MDLGraphNode* source = sourceOf(*link);
                // A varying value entering a uniform input does not spread further, so one bad
                // link does not make the nodes after it look varying too.
                if (source && varying.count(source) && !isUniformInput(*controller, link->identifier.value())) {
                    varying.insert(node);
                    grown = true;
                    break;
                }
            }
        }
    }

    // The first offending link in the order of the stored nodes and their links.
    for (const Zelk::Data::BaseObject* child : content->nodes) {
        // Walking the stored list instead of the unordered maps keeps the reported link the same
        // from run to run.
        const auto* node = static_cast<const MDLGraphNode*>(child);
        const auto controller = controllers.find(node);
        const auto* instance = controller == controllers.end()
                                   ? nullptr
                                   : dynamic_cast<const MDLGraphNodeControllerInstance*>(controller->second);
        if (!instance)
            continue;
        for (const Zelk::Data::BaseObject* linkObject : node->connections) {
            const auto* link = static_cast<const Link*>(linkObject);
            const MDLGraphNode* source = sourceOf(*link);
            if (!source || !varying.count(source) || !isUniformInput(*instance, link->identifier.value()))
                continue;
            const std::string graphPath =
                MDLExporter::getObjectPath(MDLExporter::ObjectBox(const_cast<MDLGraph*>(content)));
            // All five values go into one arg() call, so a "%1" inside a name is not replaced in
            // turn. The at() lookup cannot throw, as every source found is also a key of the
            // controllers map.
            return QObject::tr("MDL Graph '%1': node %2 carries a varying value into the uniform parameter '%3' of node %4 (%5)")
                .arg(QString::fromStdString(graphPath), nodeName(*source, *controllers.at(source)), QString::fromStdString(link->identifier.value()),
                     nodeName(*node, *instance), QString::fromStdString(instance->getDefinitionDBName()));
        }
    }
    return std::nullopt;
}

} // namespace Dyx::MDLDataControl
