#include "app/ActionQLMGraphExportMDLE.h"

#include "core/Log.h"
#include "mdl/control/MDLExporter.h"
#include "mdl/control/MDLGraphController.h"
#include "qlm/control/controllers/PackageController.h"

namespace Vornik {

ActionQLMGraphExportMDLE::ActionQLMGraphExportMDLE()
    : QLMGraphAction(exportGraphUrlDescription)
{
}

QString ActionQLMGraphExportMDLE::name() const
{
    return QStringLiteral("qlm-graph-export-mdle");
}

bool ActionQLMGraphExportMDLE::executeOnPackages(Services*, Zelk::IRay::Context*& context,
                                                 const Zelk::Core::Log::ChannelLogger& channel,
                                                 const QList<Zelk::QLMDataControl::PackageDependencyRef>& packages)
{
    Dyx::MDLDataControl::MDLExporter exporter(context);
    // A failure shows when the file cannot be written.
    outputDir.mkpath(QStringLiteral("."));
    bool failed = false;
    for (const Zelk::QLMDataControl::PackageDependencyRef& package : packages) {
        if (!isLive(package))
            continue;
        Dyx::MDLDataControl::MDLGraphController* graph = findMDLGraph(package, channel);
        if (!graph)
            continue;
        const std::string packageIdentifier =
            Zelk::QLMDataControl::PackageController(package.package).getIdentifier();
        const QString fileName =
            QStringLiteral("%1_%2.mdle").arg(QString::fromStdString(packageIdentifier), graph->getIdentifier());
        if (!exporter.exportMDLE(graph, outputDir.absoluteFilePath(fileName))) {
            channel.error(QStringLiteral("Export failed"));
            failed = true;
        }
    }
    return !failed;
}

} // namespace Vornik
