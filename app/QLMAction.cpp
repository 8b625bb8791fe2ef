#include "app/QLMAction.h"

#include "app/AppLog.h"
#include "app/CommandLineOptions.h"
#include "app/EngineScope.h"
#include "app/MdlRootDirs.h"
#include "app/ParameterLog.h"
#include "app/Services.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "core/files/RunInputs.h"
#include "core/files/SpecialFile.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "package/nodes/PackageValidity.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QObject>

namespace Vornik {

namespace {


// The context of the running MDL runtime; null when its manager is not registered or the
// runtime did not start.
Zelk::IRay::Context* mdlSdkContext()
{
    const QSharedPointer<Zelk::IRay::IRayMgr> manager = Zelk::Core::ComponentsTable::get<Zelk::IRay::IRayMgr>();
    return manager ? manager->getContext() : nullptr;
}

// Why the package file cannot be read, with the system's reason; none when it can be opened.
std::optional<QString> packageFileFault(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("QLM File not found '%1'").arg(path);
    if (info.isDir())
        return QStringLiteral("QLM File '%1' is a folder, not a package file").arg(path);
    // A named pipe or a device would be opened here and again by the load: its bytes go to
    // the first open, and the second waits for ever.
    if (const std::optional<std::string> kind = Zelk::Core::specialFileKind(QFile::encodeName(path).toStdString()))
        return QStringLiteral("QLM File '%1' is not a package file: it is %2").arg(path, QString::fromStdString(*kind));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("QLM File '%1' cannot be read: %2").arg(path, file.errorString());
    return std::nullopt;
}

} // namespace

int QLMAction::parseArgs(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    addInputArgument(parser, QStringLiteral("qlm-file"), QObject::tr("The QLM package file (.qlm, .qlmar or .qlmasm)"));
    const QCommandLineOption libraryOption = addQlmLibraryOption(parser);
    const QCommandLineOption aliasOption = addQlmAliasOption(parser);
    const QCommandLineOption mdlRootDirOption = addMdlRootDirOption(parser);
    const QCommandLineOption engineOption = addQlmEngineOption(parser, QString::fromLatin1(defaultEngineId));
    const QCommandLineOption outputDirOption = addOutputDirOption(parser);
    addOptions(parser);

    if (const int result = parseCommandLine(parser, arguments, HelpRule::AskedInputRequired); result != Ready)
        return result;

    qlmFile = parser.positionalArguments().constFirst();
    // Before anything starts, as the archive actions check theirs.
    if (const std::optional<QString> fault = packageFileFault(qlmFile)) {
        appLog.error(*fault);
        return InvalidOption;
    }
    Zelk::Core::noteRunInput(QFile::encodeName(qlmFile).toStdString());
    qlmLibrary = parser.value(libraryOption);
    aliases = parser.values(aliasOption);
    mdlRootDirs = parser.values(mdlRootDirOption);
    outputDir = QDir(parser.value(outputDirOption));
    engineId = parser.value(engineOption);
    if (engineId.isEmpty())
        engineId = QString::fromLatin1(defaultEngineId);
    return readOptions(parser);
}

void QLMAction::logParameters(const QString& indent)
{
    appLog.info(indent + QStringLiteral("QLM File: %1").arg(qlmFile));
    appLog.info(indent + QStringLiteral("QLM Library: %1").arg(qlmLibrary));
    appLog.info(indent + QStringLiteral("Output Dir: %1").arg(outputDir.absolutePath()));
    appLog.info(indent + QStringLiteral("QLM EngineId: %1").arg(engineId));
    logList(aliases, QStringLiteral("QLM Aliases:"), indent);
    logList(mdlRootDirs, QStringLiteral("MDL Root Dirs:"), indent);
    logExtraParameters(appLog, indent);
}

bool QLMAction::execute(Services* services)
{
    // No line of its own: the runtime said at start-up why it is missing.
    Zelk::IRay::Context* context = mdlSdkContext();
    if (!context)
        return false;

    if (!qlmLibrary.isEmpty())
        urlAliases.add(QStringLiteral("qlm"), QDir(qlmLibrary).absolutePath());
    else
        // A library is optional: most packages name their resources by pkg:// URLs and paths.
        appLog.info(QStringLiteral("No QLM library given (--qlm-library): qlm:// references do not resolve, pkg:// "
                                   "URLs and file paths do"));
    // After the library, so that a user alias "qlm" replaces it.
    addAliases(urlAliases, aliases);
    addMdlRootDirs(context, mdlRootDirs, RootModules::Searched);

    // Ends after the action's work, also when loading fails, so that an engine it
    // initialised has its render state reset.
    const EngineScope engine(services, engineId);
    if (!engine.isInitialised())
        return false;
    QList<Zelk::QLMDataControl::PackageDependencyRef> packages;
    if (const int errorCode = Services::loadPackageWithDependencies(packages, {qlmFile}, urlAliases, true)) {
        // A refusal whose line names the cause says all there is to say.
        if (errorCode != Zelk::QLMDataControl::PackagesListManager::RefusedWithCauseNamed)
            appLog.error(QStringLiteral("Fail to load QLM Package '%1' (errorCode=%2)").arg(qlmFile).arg(errorCode));
        return false;
    }
    // Packages depending on one another in a ring have no order to be made in.
    if (const QStringList ring = Services::findDependencyRing(packages.first()); !ring.isEmpty()) {
        Services::logDependencyRing(ring);
        return false;
    }
    for (const Zelk::QLMDataControl::PackageDependencyRef& package : packages)
        appLog.info(QStringLiteral("QLM Package loaded '%1'").arg(package.url));
    // What a package being written may hold, but no render reads as its author meant; in the
    // libraries it depends on as in itself, since its graphs render theirs.
    for (const Zelk::QLMDataControl::PackageDependencyRef& package : Services::withDependencies(packages.first()))
        if (const std::optional<QString> fault = package.package.get()
                                                     ? Zelk::QLMDataControl::renderedGraphFault(*package.package.get())
                                                     : std::nullopt) {
            // A library's graph is named with its file, which the package names only by uid.
            appLog.error(package.package.get() == packages.first().package.get()
                             ? *fault
                             : QStringLiteral("%1 (in the package '%2', a dependency)").arg(*fault, package.url));
            return false;
        }
    return executeOnPackages(services, context, appLog, packages);
}

void QLMAction::addAliases(Zelk::Core::UrlAliases& table, const QStringList& definitions)
{
    QList<QByteArray> utf8;
    utf8.reserve(definitions.size());
    for (const QString& definition : definitions)
        utf8.append(definition.toUtf8());
    table.addDefinitions(utf8);
}

bool QLMAction::isLive(const Zelk::QLMDataControl::PackageDependencyRef& package)
{
    return package.package && package.package->isInDataTree();
}

void QLMAction::logList(const QStringList& list, const QString& header, const QString& indent)
{
    logParameterList(appLog, header, list, indent + indent);
}

} // namespace Vornik
