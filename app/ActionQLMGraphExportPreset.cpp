/*
 * Saves the root material that forEachRootMaterial supplies for a graph as a preset module in the
 * output folder. The callback does the saving and reports its outcome as a bool, and the walk's
 * result becomes the action's result unchanged. Only after a failed save is the graph itself
 * checked for a varying value that reaches a uniform input, to explain the error.
 */
#include "app/ActionQLMGraphExportPreset.h"

#include "core/log/Log.h"
#include "core/progress/ScopedProgressTask.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/checks/MDLUniformCheck.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/generation/Identifiers.h"
#include "mdl/wrapper/generation/MaterialPresets.h"

#include <QObject>

namespace Vornik {

ActionQLMGraphExportPreset::ActionQLMGraphExportPreset()
    : QLMGraphAction(exportGraphUrlDescription)
{
}

QString ActionQLMGraphExportPreset::name() const
{
    return QStringLiteral("qlm-graph-export-preset");
}

QString ActionQLMGraphExportPreset::description() const
{
    return QObject::tr("Writes a material preset of one MDL graph of a QLM package as the MDL module '<graph>_preset.mdl'.");
}

bool ActionQLMGraphExportPreset::executeOnPackages(Services*, Zelk::IRay::Context*& context,
                                                   const Zelk::Core::Log::ChannelLogger& channel,
                                                   const QList<Zelk::QLMDataControl::PackageDependencyRef>& packages)
{
    return forEachRootMaterial(
        packages, channel,
        [&](Dyx::MDLDataControl::MDLGraphController& graph,
            const std::shared_ptr<Zelk::IRay::MaterialInstance>& material) {
            // The run's last step: the module is written with its textures, the figure following
            // each texture as it is encoded.
            Zelk::Core::ScopedProgressTask saving(QStringLiteral("Saving preset module..."));
            std::string reason;
            // The suffix is joined before toFileBaseName, so the whole name goes through it: graph
            // "oak" gives "oak_preset" when nothing needs changing. The progress task is passed by
            // address and lives until the callback returns, so it outlasts the save.
            if (Zelk::IRay::savePresetsModule(
                    context, {{std::string(), material}}, outputDir.path(),
                    Zelk::IRay::toFileBaseName(graph.getIdentifier() + QStringLiteral("_preset")), 0, reason, &saving))
                return true;
            // The compiler names only the preset module: the graph is named here.
            if (const std::optional<QString> violation = Dyx::MDLDataControl::findVaryingIntoUniform(&graph))
                channel.error(*violation);
            // Logged whether or not the check found a violation, so the reason given by the save
            // is kept: a graph with a violation gets two error lines, its own first.
            channel.error(QStringLiteral("Export failed: %1").arg(QString::fromStdString(reason)));
            return false;
        });
}

} // namespace Vornik
