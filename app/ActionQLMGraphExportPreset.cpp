#include "app/ActionQLMGraphExportPreset.h"

#include "core/Log.h"
#include "mdl/control/MDLGraphController.h"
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
        const EvaluatedRoot root = evaluateRootMaterial(*graph, channel);
        if (!root.material) {
            failed = failed || root.refused;
            continue;
        }
        const auto& material = root.material;
        if (!Zelk::IRay::savePresetsModule(context, {{std::string(), material}}, outputDir.path(),
                                           graph->getIdentifier() + QStringLiteral("_preset"), 0)) {
            channel.error(QStringLiteral("Export failed"));
            failed = true;
        }
    }
    return !failed;
}

} // namespace Vornik
