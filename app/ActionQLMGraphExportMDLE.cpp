/*
 * Writes each graph that forEachMDLGraph hands over to its own .mdle file in the output folder.
 * One MDLExporter, made before the walk, serves all of them. The callback returns nothing, so a
 * failed export cannot end the walk through it and is kept in a local flag, which joins the walk's
 * own result at the end.
 */
#include "app/ActionQLMGraphExportMDLE.h"

#include "core/log/Log.h"
#include "control/mdl/exporters/MDLExporter.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "mdl/wrapper/generation/Identifiers.h"

#include <QObject>

namespace Vornik {

ActionQLMGraphExportMDLE::ActionQLMGraphExportMDLE()
    : QLMGraphAction(exportGraphUrlDescription)
{
}

QString ActionQLMGraphExportMDLE::name() const
{
    return QStringLiteral("qlm-graph-export-mdle");
}

QString ActionQLMGraphExportMDLE::description() const
{
    return QObject::tr("Exports one MDL graph of a QLM package as the MDLE file '<package>_<graph>.mdle'.");
}

bool ActionQLMGraphExportMDLE::executeOnPackages(Services*, Zelk::IRay::Context*& context,
                                                 const Zelk::Core::Log::ChannelLogger& channel,
                                                 const QList<Zelk::QLMDataControl::PackageDependencyRef>& packages)
{
    Dyx::MDLDataControl::MDLExporter exporter(context);
    bool failed = false;
    const bool found = forEachMDLGraph(packages, channel, [&](Dyx::MDLDataControl::MDLGraphController& graph,
                                                             const Zelk::QLMDataControl::PackageDependencyRef& package) {
        // The package part is the name qlm-pkg-export gives the package's module; identifiers
        // may hold anything, and the file name keeps what stands in a module name.
        const QString packageName = Dyx::MDLDataControl::MDLExporter::getPackageModuleName(package.package);
        // The extension is added after toFileBaseName, which therefore sees only the joined name:
        // package "wood" and graph "oak" give "wood_oak.mdle" when neither name needs changing.
        const QString fileName =
            Zelk::IRay::toFileBaseName(packageName + QLatin1Char('_') + graph.getIdentifier()) + QStringLiteral(".mdle");
        if (!exporter.exportMDLE(&graph, outputDir.absoluteFilePath(fileName))) {
            channel.error(QStringLiteral("Export failed"));
            failed = true;
        }
    });
    // Both parts are needed: a walk that reaches no graph leaves failed at false, and found cannot
    // tell that an export failed.
    return found && !failed;
}

} // namespace Vornik
