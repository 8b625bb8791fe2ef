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
#include "core/ComponentsTable.h"
#include "core/Log.h"
#include "mdl/sdk/IRayMgr.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QObject>

namespace Vornik {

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
    parser.addPositionalArgument(QStringLiteral("action"),
                                 QObject::tr("Action (%1)").arg(actions.keys().join(QStringLiteral(", "))), QString());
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
    if (helpSet && named == actions.cend()) {
        printHelp(parser);
        return Action::HelpPrinted;
    }
    if (positional.isEmpty()) {
        appLog.warning(QStringLiteral("Fail to process arguments"));
        QStringList unknown = parser.unknownOptionNames();
        if (parser.isSet(versionOption))
            unknown << (arguments.contains(QLatin1String("--version")) ? QStringLiteral("version") : QStringLiteral("v"));
        for (const QString& option : unknown)
            appLog.error(QStringLiteral("Unknown option '%1'.").arg(option));
        printUsage();
        return Action::ParseFailed;
    }
    if (named == actions.cend()) {
        appLog.error(QStringLiteral("Action not found '%1'").arg(positional.constFirst()));
        printActionsHint();
        return Action::InvalidOption;
    }
    currentAction = named.value();

    // The action parses everything but its own name, wherever the name stands: options
    // before it keep their values, and its parser answers its help.
    QStringList actionArguments = arguments;
    const qsizetype nameIndex = firstPositionalIndex(arguments);
    actionArguments.removeAt(nameIndex > 0 ? nameIndex : 1);
    return currentAction->parseArgs(actionArguments);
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

int ActionManager::run(Services* services)
{
    if (!currentAction)
        return 1;
    // Every action works through the MDL runtime: without it nothing runs, and the run says so.
    const QSharedPointer<Zelk::IRay::IRayMgr> runtime = Zelk::Core::ComponentsTable::get<Zelk::IRay::IRayMgr>();
    if (!runtime || !runtime->getContext()) {
        appLog.error(QStringLiteral("The action %1 did not run: %2").arg(currentAction->name(), runtimeFailure()));
        return 1;
    }
    return currentAction->execute(services) ? 0 : 1;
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
