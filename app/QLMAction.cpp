#include "app/QLMAction.h"

#include "app/CommandLineOptions.h"
#include "app/EngineScope.h"
#include "app/ParameterLog.h"
#include "core/Log.h"

#include <QCommandLineParser>
#include <QFile>
#include <QObject>

namespace Vornik {

namespace {
const Zelk::Core::Log::ChannelLogger logChannel("App");
}

int QLMAction::parseArgs(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("qlm-file"), QObject::tr("QLM file"), QString());
    const QCommandLineOption libraryOption = addQlmLibraryOption(parser);
    const QCommandLineOption aliasOption = addQlmAliasOption(parser);
    const QCommandLineOption mdlRootDirOption = addMdlRootDirOption(parser);
    const QCommandLineOption engineOption = addQlmEngineOption(parser, QString::fromLatin1(defaultEngineId));
    const QCommandLineOption outputDirOption = addOutputDirOption(parser);
    // Read by the top level; declared so that it does not fail the parse here.
    addSdkLibraryOption(parser);
    addOptions(parser);

    if (const int result = parseCommandLine(parser, arguments, HelpRule::PositionalMissing); result != Ready)
        return result;

    qlmFile = parser.positionalArguments().constFirst();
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
    logChannel.info(indent + QStringLiteral("QLM File: %1").arg(qlmFile));
    logChannel.info(indent + QStringLiteral("QLM Library: %1").arg(qlmLibrary));
    logChannel.info(indent + QStringLiteral("Output Dir: %1").arg(outputDir.absolutePath()));
    logChannel.info(indent + QStringLiteral("QLM EngineId: %1").arg(engineId));
    logList(aliases, QStringLiteral("QLM Aliases:"), indent);
    logList(mdlRootDirs, QStringLiteral("MDL Root Dirs:"), indent);
    logExtraParameters(logChannel, indent);
}

bool QLMAction::execute(Services* services)
{
    if (!QFile::exists(qlmFile)) {
        logChannel.warning(QStringLiteral("QLM File not found '%1'").arg(qlmFile));
        return false;
    }
    const EngineScope engine(services, engineId);
    if (!engine.isInitialised())
        return false;
    // Loading the package and the action's own work are not part of this build yet.
    return Action::execute(services);
}

void QLMAction::logList(const QStringList& list, const QString& header, const QString& indent)
{
    logParameterList(logChannel, header, list, indent + indent);
}

} // namespace Vornik
