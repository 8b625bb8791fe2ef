#include "app/ActionManager.h"

#include "app/AppLog.h"
#include "app/Action.h"
#include "app/ActionArchiveCreate.h"
#include "app/ActionArchiveExtract.h"
#include "app/ActionArchiveInfo.h"
#include "app/ActionModuleInfo.h"
#include "app/ActionQLMGraphDistill.h"
#include "app/ActionQLMGraphExportMDLE.h"
#include "app/ActionQLMGraphExportPreset.h"
#include "app/ActionQLMPackageExport.h"
#include "app/CommandLineOptions.h"
#include "app/NameHints.h"
#include "app/OutOfMemory.h"
#include "app/OutputFolder.h"
#include "core/components/ComponentsTable.h"
#include "core/files/OutputStage.h"
#include "core/log/Log.h"
#include "mdl/wrapper/context/IRayMgr.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QObject>

#include <algorithm>
#include <cstdio>
#include <new>

namespace Vornik {

namespace {

// Whether an option that may have taken the argument at `index` as its value stands before
// it: any but "--sdk-library" (which may lead, and takes its own value) and the help options.
bool hasOptionBefore(const QStringList& arguments, qsizetype index)
{
    static const QStringList leading{QStringLiteral("-h"), QStringLiteral("--help"), QStringLiteral("--help-all")};
    for (qsizetype i = 1; i < index; ++i) {
        if (arguments[i] == QLatin1String("--sdk-library"))
            ++i;
        else if (arguments[i].startsWith(QLatin1Char('-')) && !arguments[i].startsWith(QLatin1String("--sdk-library=")) &&
                 !leading.contains(arguments[i]))
            return true;
    }
    return false;
}

} // namespace

ActionManager::ActionManager()
{
    registerAction(new ActionModuleInfo);
    registerAction(new ActionArchiveCreate);
    registerAction(new ActionArchiveExtract);
    registerAction(new ActionArchiveInfo);
    registerAction(new ActionQLMPackageExport);
    registerAction(new ActionQLMGraphExportPreset);
    registerAction(new ActionQLMGraphExportMDLE);
    registerAction(new ActionQLMGraphDistill);
}

// Members go in reverse order: the chosen action, the map that owns every action, the
// SDK library text.
ActionManager::~ActionManager() = default;

void ActionManager::registerAction(Action* action)
{
    QSharedPointer<Action> owned(action);
    actions.insert(owned->name(), owned);
}

int ActionManager::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("action"), QObject::tr("The action to run"), QString());
    const QCommandLineOption sdkLibraryOption = addSdkLibraryOption(parser);

    // The actions' own options are unknown here; the chosen action's parser judges them.
    parser.parse(arguments);

    // The version option counts only alone: beside an action, "-v" is an option the action
    // does not know (elsewhere it often means "verbose"), and running nothing would hide that.
    if (arguments.size() == 2 && parser.isSet(versionOption))
        parser.showVersion();

    const bool helpSet = isHelpAsked(parser);
    const QStringList positional = parser.positionalArguments();
    sdkLibrary = parser.value(sdkLibraryOption);
    const auto named = positional.isEmpty() ? actions.cend() : actions.constFind(positional.constFirst());
    // "--od out qlm-pkg-export ...": the option's value was taken for the action.
    const std::optional<qsizetype> nameIndex = firstPositionalIndex(arguments);
    const bool optionFirst = !positional.isEmpty() && nameIndex && hasOptionBefore(arguments, *nameIndex);
    if (helpSet && named == actions.cend() && (positional.isEmpty() || optionFirst)) {
        printTopLevelHelp(parser);
        return Action::HelpPrinted;
    }
    if (positional.isEmpty()) {
        // Each slip is the error that ends the run; without one, the missing action is.
        QStringList unknown = parser.unknownOptionNames();
        if (parser.isSet(versionOption))
            unknown << (arguments.contains(QLatin1String("--version")) ? QStringLiteral("version") : QStringLiteral("v"));
        for (const QString& option : unknown)
            appLog.error(QStringLiteral("Unknown option '%1'").arg(typedTopLevelOption(option, arguments)));
        if (unknown.isEmpty())
            appLog.error(QStringLiteral("No action given"));
        printUsage();
        return Action::ParseFailed;
    }
    if (named == actions.cend()) {
        const QString& typed = positional.constFirst();
        if (optionFirst)
            appLog.error(QStringLiteral("Options follow the action: vornik <action> [positional argument] [options]"));
        else
            appLog.error(QStringLiteral("Action not found '%1'%2").arg(typed, didYouMean(meantNames(typed, actions.keys()))));
        printActionsHint();
        return Action::InvalidOption;
    }
    currentAction = named.value();
    // Its services start before it runs.
    setOutOfMemoryActivity(QStringLiteral("starting %1").arg(currentAction->name()));

    // The action parses everything but its own name, wherever the name stands: options
    // before it keep their values, and its parser answers its help.
    QStringList actionArguments = arguments;
    actionArguments.removeAt(nameIndex.value_or(1));
    return currentAction->parseArgs(actionArguments);
}

void ActionManager::printTopLevelHelp(const QCommandLineParser& parser) const
{
    QString text = QStringLiteral("Usage: vornik <action> [positional argument] [options]\n\nActions:\n");
    qsizetype width = 0;
    for (const QString& name : actions.keys())
        width = std::max(width, name.size());
    for (auto action = actions.cbegin(); action != actions.cend(); ++action)
        text += QStringLiteral("  %1  %2\n").arg(action.key().leftJustified(width), action.value()->description());
    // The parser's own lines of the help and version options.
    const QString generated = helpTextOf(parser);
    const qsizetype options = generated.indexOf(QLatin1String("\nOptions:\n"));
    const qsizetype arguments = generated.indexOf(QLatin1String("\nArguments:\n"));
    if (options >= 0)
        text += generated.mid(options, arguments > options ? arguments - options : -1);
    text += QStringLiteral("\nRun 'vornik <action> --help' for the options of an action.\n");
    const std::string bytes = text.toStdString();
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void ActionManager::logParameters()
{
    if (!currentAction)
        return;
    const QString indent = QStringLiteral("  ");
    appLog.info(QStringLiteral("Parameters:"));
    if (!sdkLibrary.isEmpty())
        appLog.info(indent + QStringLiteral("SDK Library: %1").arg(sdkLibrary));
    appLog.info(indent + QStringLiteral("Action: %1").arg(currentAction->name()));
    currentAction->logParameters(indent);
}

bool ActionManager::usesMdlRuntimeOnly() const
{
    return currentAction && currentAction->usesMdlRuntimeOnly();
}

bool ActionManager::startsNoServices() const
{
    return currentAction && sdkLibrary.isEmpty() && currentAction->needsNoServices();
}

int ActionManager::run(Services* services)
{
    if (!currentAction)
        return 1;
    Zelk::IRay::IRayMgr::removeDeadExportFolders();
    // Every other action works through the MDL runtime: without it nothing runs, and the run
    // says so.
    const QSharedPointer<Zelk::IRay::IRayMgr> runtime = Zelk::Core::ComponentsTable::get<Zelk::IRay::IRayMgr>();
    if (!startsNoServices() && (!runtime || !runtime->getContext())) {
        appLog.error(QStringLiteral("The action %1 did not run: %2").arg(currentAction->name(), runtimeFailure()));
        return 1;
    }
    // The output folder is checked before any work; what the action writes there is put in
    // place only when all of it is written.
    const QString folder = currentAction->outputFolder();
    Zelk::Core::OutputStage stage;
    QStringList stageFailure;
    const bool staged =
        folder.isEmpty() || openOutputStage(QDir(folder), stage, currentAction->outputStageParent(), stageFailure);
    for (const QString& line : stageFailure)
        appLog.error(line);
    setOutOfMemoryActivity(QStringLiteral("running %1").arg(currentAction->name()));
    try {
        if (staged && currentAction->execute(services) && (folder.isEmpty() || commitOutputStage(stage))) {
            for (const QString& line : currentAction->placedFileLines())
                appLog.info(line);
            if (!folder.isEmpty())
                logOutputFolder(QDir(folder));
            return 0;
        }
    } catch (const std::bad_alloc&) {
        // The action as a whole: what no code nearer the allocation caught.
        endOutOfMemory();
    }
    // A failed run leaves no stage, nor any empty folder that it made for its output.
    discardOutputStage(stage);
    removeEmptyMadeOutputFolders();
    return 1;
}

QString ActionManager::runtimeFailure() const
{
    if (sdkLibrary.isEmpty())
        return QStringLiteral("the MDL runtime did not start (the lines above say why)");
    if (!QFileInfo::exists(sdkLibrary))
        return QStringLiteral("the MDL runtime library '%1' (--sdk-library) does not exist").arg(sdkLibrary);
    return QStringLiteral("the MDL runtime library '%1' (--sdk-library) did not start (the lines above say why)")
        .arg(sdkLibrary);
}

} // namespace Vornik
