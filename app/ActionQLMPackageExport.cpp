/*
 * Exports each live package of the run as one MDL module in the output folder. A package that
 * fails does not stop those after it, but makes the whole run return false. The graph option is
 * declared only to be refused: addOptions must run before readOptions, which dereferences the
 * option object made there.
 */
#include "app/ActionQLMPackageExport.h"

#include "app/AppLog.h"
#include "core/log/Log.h"
#include "control/mdl/exporters/MDLExporter.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QObject>

namespace Vornik {

QString ActionQLMPackageExport::name() const
{
    return QStringLiteral("qlm-pkg-export");
}

QString ActionQLMPackageExport::description() const
{
    return QObject::tr("Exports the MDL graphs of a QLM package as the materials of the MDL module '<package>.mdl'.");
}

// The action takes only the common options.
void ActionQLMPackageExport::logExtraParameters(const Zelk::Core::Log::ChannelLogger&, const QString&)
{
}

// --qlm-graph-url is known, unlisted, so that a user who gives it, as the graph actions take
// it, is told what this action does instead.
void ActionQLMPackageExport::addOptions(QCommandLineParser& parser)
{
    // The value name makes the parser take the next word as the option's value; without it the
    // given URL would be left over as a positional argument.
    graphUrlOption = std::make_unique<QCommandLineOption>(QStringList{QStringLiteral("qlm-graph-url")}, QString(),
                                                          QStringLiteral("path"));
    graphUrlOption->setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(*graphUrlOption);
}

int ActionQLMPackageExport::readOptions(const QCommandLineParser& parser)
{
    // Presence alone decides: the value is not read, so the option is refused whatever path it
    // holds.
    if (parser.isSet(*graphUrlOption)) {
        appLog.error(QStringLiteral("qlm-pkg-export exports every MDL graph of the package and takes no --qlm-graph-url: "
                                    "qlm-graph-export-mdle exports one graph"));
        return InvalidOption;
    }
    return Ready;
}

bool ActionQLMPackageExport::executeOnPackages(Services*, Zelk::IRay::Context*& context,
                                               const Zelk::Core::Log::ChannelLogger& channel,
                                               const QList<Zelk::QLMDataControl::PackageDependencyRef>& packages)
{
    using Dyx::MDLDataControl::MDLExporter;
    bool failed = false;
    for (const Zelk::QLMDataControl::PackageDependencyRef& package : packages) {
        // A skipped package does not count as a failure, so a run in which none is live returns
        // true.
        if (!isLive(package))
            continue;
        channel.info(QStringLiteral("Exporting QLM Package '%1'...").arg(package.url));
        // baseName() drops any folder part and ends at the first dot, so a module name "wood"
        // gives "wood.mdl" and "wood.v2" would give the same file name.
        const QString target = outputDir.absoluteFilePath(
            QFileInfo(MDLExporter::getPackageModuleName(package.package)).baseName() + QStringLiteral(".mdl"));
        // Made anew for each package, so no exporter state passes from one package to the next.
        MDLExporter exporter(context);
        QString exportedPath;
        if (!exporter.exportMDLPackage(exportedPath, package.package, target))
            failed = true;
    }
    return !failed;
}

} // namespace Vornik
