#include "app/ActionQLMGraphExportPreset.h"

#include "core/Log.h"
#include "mdl/control/MDLGraphController.h"
#include "mdl/control/MDLGraphEvaluationCheck.h"
#include "mdl/control/MDLGraphNodeController.h"
#include "mdl/control/MDLGraphNodeEvaluatorComponent.h"
#include "mdl/sdk/Definition.h"
#include "mdl/sdk/DefinitionInstance.h"
#include "mdl/sdk/MaterialPresets.h"

namespace Vornik {

ActionQLMGraphExportPreset::ActionQLMGraphExportPreset()
    : QLMGraphAction(exportGraphUrlDescription)
{
}

QString ActionQLMGraphExportPreset::name() const
{
    return QStringLiteral("qlm-graph-export-preset");
}

bool ActionQLMGraphExportPreset::executeOnPackages(Services*, Zelk::IRay::Context*& context,
                                                   const Zelk::Core::Log::ChannelLogger& channel,
                                                   const QList<Zelk::QLMDataControl::PackageDependencyRef>& packages)
{
    using namespace Dyx::MDLDataControl;
    bool failed = false;
    for (const Zelk::QLMDataControl::PackageDependencyRef& package : packages) {
        if (!isLive(package))
            continue;
        MDLGraphController* graph = findMDLGraph(package, channel);
        if (!graph)
            continue;
        const auto* root = graph->getRootNodeController();
        if (!root) {
            channel.error(QStringLiteral("No root node defined in MDL Graph '%1'").arg(graphUrl));
            continue;
        }
        // What cannot be evaluated fails the action, unlike the other refusals above.
        if (const QString failure = findEvaluationFailure(graph); !failure.isEmpty()) {
            channel.error(failure);
            failed = true;
            continue;
        }
        const auto evaluator = MDLGraphNodeEvaluatorComponent::sGetEvaluator(
            Zelk::Data::NodeInstancePath(root->getData().get()), nullptr);
        if (!evaluator) {
            channel.error(QStringLiteral("Fail to create MDL Evaluator from root node of MDL Graph '%1'").arg(graphUrl));
            continue;
        }
        Dyx::ModuleDataControl::ModuleNodeEvaluator::waitForEvaluation(evaluator);
        const auto instance = evaluator->getDefinitionInstance(std::string());
        if (!instance) {
            channel.error(QStringLiteral("Fail to get MDL definition instance from root node of MDL Graph '%1'").arg(graphUrl));
            continue;
        }
        const auto material = instance->getMaterialInstance();
        if (!material) {
            const auto definition = instance->getDefinition();
            channel.error(QStringLiteral("Fail to instanciate MDL Material from MDL definition '%1' from root node of MDL Graph '%2'")
                              .arg(definition ? QString::fromStdString(definition->getDBName()) : QString(), graphUrl));
            continue;
        }
        if (!Zelk::IRay::savePresetsModule(context, {{std::string(), material}}, outputDir.path(),
                                           graph->getIdentifier() + QStringLiteral("_preset"), 0)) {
            channel.error(QStringLiteral("Export failed"));
            failed = true;
        }
    }
    return !failed;
}

} // namespace Vornik
