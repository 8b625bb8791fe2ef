#include "app/ActionModuleInfo.h"

#include "app/AppLog.h"
#include "app/CommandLineOptions.h"
#include "app/MdlRootDirs.h"
#include "app/OutputFolder.h"
#include "app/ParameterLog.h"
#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "core/files/FileNames.h"
#include "core/files/OutputStage.h"
#include "core/files/ReplacingFile.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/modules/ModuleDescription.h"
#include "mdl/wrapper/modules/ModuleSearchReport.h"
#include "mdl/wrapper/QualifiedNames.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QObject>

#include <set>

namespace Vornik {

QString ActionModuleInfo::name() const
{
    return QStringLiteral("module-info");
}

QString ActionModuleInfo::description() const
{
    return QObject::tr("Describes MDL modules as '<module>.json' files in the output folder ('<module>.txt' too with --debug).");
}

int ActionModuleInfo::parseArgs(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption mdlRootDirOption = addMdlRootDirOption(parser);
    const QCommandLineOption modulePathOption(
        {QStringLiteral("module-path")},
        QObject::tr("The MDL name of a module to describe, such as '::base' or '::<builtins>' (repeatable; default: every module)"),
        QObject::tr("path"), QString());
    parser.addOption(modulePathOption);
    const QCommandLineOption outputDirOption = addOutputDirOption(parser);
    const QCommandLineOption debugOption({QStringLiteral("debug")}, QObject::tr("Also write a text listing of each module"));
    parser.addOption(debugOption);

    // Every module is described when none is named: no positional argument is needed.
    if (const int result = parseCommandLine(parser, arguments, HelpRule::Asked); result != Ready)
        return result;

    mdlRootDirs = parser.values(mdlRootDirOption);
    modulePaths.clear();
    // A module named again is the same request: described once, the repetition told once.
    QHash<QString, int> mentions;
    for (const QString& path : parser.values(modulePathOption)) {
        if (path.endsWith(QLatin1String(".mdle"), Qt::CaseInsensitive)) {
            appLog.error(QStringLiteral("--module-path '%1' names an MDLE file: module-info takes the MDL name of a module, "
                                        "such as '::base', found in the MDL root folders").arg(path));
            return InvalidOption;
        }
        if (++mentions[path] == 1)
            modulePaths.append(path);
    }
    for (const QString& path : std::as_const(modulePaths))
        if (const int count = mentions.value(path); count > 1)
            appLog.warning(QStringLiteral("--module-path '%1' is given %2 times: the module is described once").arg(path).arg(count));
    outputDir = QDir(parser.value(outputDirOption));
    debug = parser.isSet(debugOption);
    return Ready;
}

void ActionModuleInfo::logParameters(const QString& indent)
{
    logParameterList(appLog, QStringLiteral("MDL Root Dirs:"), mdlRootDirs, indent);
    logParameterList(appLog, QStringLiteral("MDL Paths:"), modulePaths, indent);
    appLog.info(QStringLiteral("Output Dir: %1").arg(outputDir.absolutePath()));
}

QString toFileBaseName(const std::string& dbName)
{
    QString name = QString::fromStdString(dbName);
    for (const QChar replaced : {u'*', u'/', u'\\', u':', u'<', u'>'})
        name.replace(replaced, QLatin1Char('_'));
    return QString::fromStdString(Zelk::Core::fittedFileName(name.toStdString()));
}

namespace {

using DescriptionForm = bool (Zelk::IRay::ModuleDescription::*)(const Zelk::IRay::ModuleDescription::Write&) const;

// One form of the description, taken piece by piece under a temporary name and renamed over
// the old file when complete: in the run's stage, put in place with the others of the run.
bool writeDescription(const QString& path, const Zelk::IRay::ModuleDescription& info, DescriptionForm form,
                      QString& reason)
{
    Zelk::Core::ReplacingFile file;
    if (file.open(Zelk::Core::stagedPath(QFile::encodeName(path).toStdString()))) {
        file.writeBackAsWritten();
        if ((info.*form)([&file](const QByteArray& piece) { return file.write(piece.constData(), std::size_t(piece.size())); }) &&
            file.commit())
            return true;
    }
    reason = QString::fromStdString(file.reason());
    return false;
}

// The named modules (every known one when none is named); `allFound` turns false when a
// module does not load or compile (the compiler's messages are logged by then).
std::vector<Zelk::IRay::MDLModule::SPtr> collectModules(Zelk::IRay::MDLModuleMgr& modules, const QStringList& paths,
                                                        bool& allFound)
{
    allFound = true;
    if (paths.isEmpty()) {
        // The roots' modules were compiled when the roots were added: one that did not compile
        // is described by nobody, and the run fails naming it.
        for (const std::string& dbName : modules.failedModules()) {
            appLog.error(QString::fromStdString(Zelk::IRay::moduleNotLoadedReason(modules, dbName)));
            allFound = false;
        }
        return modules.getModules();
    }
    std::vector<Zelk::IRay::MDLModule::SPtr> found;
    for (const QString& path : paths) {
        if (Zelk::IRay::MDLModule::SPtr module = modules.compileModule(Zelk::IRay::toDBName(path.toStdString()))) {
            found.push_back(std::move(module));
        } else {
            // A module whose file is there has had the compiler's lines: it is not "not found".
            const std::string dbName = Zelk::IRay::toDBName(path.toStdString());
            if (!Zelk::IRay::findModuleFile(modules, dbName))
                appLog.error(QStringLiteral("MDL Module not found from mdl path '%1'").arg(path));
            appLog.error(QString::fromStdString(Zelk::IRay::moduleNotLoadedReason(modules, dbName)));
            allFound = false;
        }
    }
    return found;
}

} // namespace

bool ActionModuleInfo::execute(Services*)
{
    const QSharedPointer<Zelk::IRay::IRayMgr> manager = Zelk::Core::ComponentsTable::get<Zelk::IRay::IRayMgr>();
    if (!manager) {
        appLog.error(QStringLiteral("The MDL runtime is not started"));
        return false;
    }
    Zelk::IRay::Context* context = manager->getContext();
    const std::shared_ptr<Zelk::IRay::MDLModuleMgr> modules = context ? context->getMDLModuleMgr() : nullptr;
    if (!modules) {
        appLog.error(QStringLiteral("The MDL runtime has no module manager"));
        return false;
    }
    // A module naming a missing resource file is described with the path it names.
    modules->setKeepMissingResources(true);
    // A description names a texture and its properties; no pixel of it is needed.
    modules->setDecodeResourceImages(false);
    // A description reads the definitions' names from the runtime, not their wrappers.
    modules->setWrapDefinitionsOnLoad(false);
    // Named modules compile with what they import only: other modules of the roots are
    // neither compiled nor reported.
    addMdlRootDirs(context, mdlRootDirs, modulePaths.isEmpty() ? RootModules::Described : RootModules::ByName);

    bool allFound = true;
    bool allWritten = true;
    bool allUsable = true;
    std::set<std::string> baseNames; // of this run's descriptions
    for (const Zelk::IRay::MDLModule::SPtr& module : collectModules(*modules, modulePaths, allFound)) {
        const QString displayName = QString::fromStdString(module->getDBName());
        const QString ownName = toFileBaseName(module->getDBName());
        const QString baseName = QString::fromStdString(Zelk::Core::distinctFileName(
            ownName.toStdString(), [&baseNames](const std::string& name) { return baseNames.count(name) != 0; }));
        baseNames.insert(baseName.toStdString());
        if (baseName != ownName)
            appLog.warning(QStringLiteral("MDL Module '%1' is described in '%2': another module of this run is described in '%3'")
                               .arg(displayName, baseName, ownName));
        const QString textPath = outputDir.absoluteFilePath(baseName + QStringLiteral(".txt"));
        const QString jsonPath = outputDir.absoluteFilePath(baseName + QStringLiteral(".json"));
        const Zelk::IRay::ModuleDescription info(context, module.get());
        // A resource file that is there but cannot be used leaves its default invalid: the
        // description is written, and the run fails naming it.
        for (const std::string& problem : modules->unreadableResources(module->getDBName())) {
            appLog.error(QStringLiteral("MDL Module '%1': %2").arg(displayName, QString::fromStdString(problem)));
            allUsable = false;
        }

        if (debug) {
            if (QString reason; writeDescription(textPath, info, &Zelk::IRay::ModuleDescription::writeText, reason))
                logWhenPlaced(QStringLiteral("MDL Module info of '%1' saved to '%2'").arg(displayName, textPath));
            else {
                appLog.error(QStringLiteral("Fail to write info of MDL Module '%1' to '%2': %3")
                                     .arg(displayName, textPath, reason));
                allWritten = false;
            }
        }

        if (QString reason; writeDescription(jsonPath, info, &Zelk::IRay::ModuleDescription::writeJson, reason)) {
            logWhenPlaced(QStringLiteral("MDL Module info of '%1' saved to '%2'").arg(displayName, jsonPath));
        } else {
            appLog.error(QStringLiteral("Fail to save MDL Module info of '%1' to '%2': %3")
                             .arg(displayName, jsonPath, reason));
            allWritten = false;
        }
    }
    // The descriptions are written and closed, and nothing reads the runtime after them: its
    // database (of a large module, hundreds of thousands of elements) goes with the process.
    manager->leaveToProcessEnd();
    // Every module is tried; a module that does not load, a resource of one that cannot be
    // used or a description that could not be written fails the run. The descriptions go in
    // place together when all of them are written: a module that could not be described does
    // not keep the others from the folder.
    if (!allWritten)
        return false;
    if (allFound && allUsable)
        return true;
    if (Zelk::Core::OutputStage* stage = Zelk::Core::OutputStage::runStage(); stage && commitOutputStage(*stage))
        for (const QString& line : placedFileLines())
            appLog.info(line);
    return false;
}

} // namespace Vornik
