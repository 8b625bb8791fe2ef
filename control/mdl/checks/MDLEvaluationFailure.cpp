/*
 * Finds the failure text of a finished evaluation and builds the text that names a node and its
 * graph. The search asks the root evaluator before those upstream of it, so the root's own failure
 * wins.
 */
#include "control/mdl/checks/MDLEvaluationFailure.h"

#include "package/mdl/MDLGraph.h"
#include "control/mdl/exporters/MDLExporter.h"
#include "control/mdl/evaluation/MDLGraphNodeEvaluator.h"

#include <QObject>

#include <vector>

namespace Dyx::MDLDataControl {

namespace {

const MDLData::Content::MDLGraph* owningMDLGraph(const Zelk::Data::BaseObject* object)
{
    for (; object; object = object->parent())
        if (const auto* graph = dynamic_cast<const MDLData::Content::MDLGraph*>(object))
            return graph;
    return nullptr;
}

// A null evaluator, or one of another type, counts as having no failure.
std::optional<QString> evaluatorFailureOf(const std::shared_ptr<ModuleDataControl::ModuleNodeEvaluator>& evaluator)
{
    const auto* mdl = dynamic_cast<const MDLGraphNodeEvaluator*>(evaluator.get());
    return mdl ? mdl->getFailure() : std::nullopt;
}

} // namespace

std::optional<QString> findEvaluatorFailure(const std::shared_ptr<ModuleDataControl::ModuleNodeEvaluator>& root)
{
    if (!root)
        return std::nullopt;
    if (std::optional<QString> failure = evaluatorFailureOf(root))
        return failure;
    std::vector<std::shared_ptr<ModuleDataControl::ModuleNodeEvaluator>> upstream;
    ModuleDataControl::collectInputEvaluators(upstream, root);
    for (const auto& evaluator : upstream)
        if (std::optional<QString> failure = evaluatorFailureOf(evaluator))
            return failure;
    return std::nullopt;
}

QString describeNode(const MDLData::Content::MDLGraphNode& node)
{
    QString name = QObject::tr("node %1").arg(node.uid.value());
    // Uid 7 with user id "wood" gives "node 7 (wood)" before translation, and without a user id
    // "node 7".
    if (!node.userId.value().empty())
        name += QStringLiteral(" (%1)").arg(QString::fromStdString(node.userId.value()));
    return name;
}

QString describeNodeFailure(const MDLData::Content::MDLGraphNode& node, const QString& what)
{
    const MDLData::Content::MDLGraph* graph = owningMDLGraph(&node);
    // A node outside any MDL graph still gets its line, with an empty path between the quotes.
    const std::string graphPath =
        graph ? MDLExporter::getObjectPath(MDLExporter::ObjectBox(const_cast<MDLData::Content::MDLGraph*>(graph)))
              : std::string();
    // One arg call fills all three places at once, so a "%2" inside a path or user id is not taken
    // for a placeholder.
    return QObject::tr("MDL Graph '%1': %2 %3").arg(QString::fromStdString(graphPath), describeNode(node), what);
}

} // namespace Dyx::MDLDataControl
