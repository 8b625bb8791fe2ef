#include "app/ActionModuleInfo.h"

#include "app/CommandLineOptions.h"
#include "app/ParameterLog.h"
#include "core/Log.h"

#include <QCommandLineParser>
#include <QObject>

namespace Vornik {

namespace {
const Zelk::Core::Log::ChannelLogger logChannel("App");
}

QString ActionModuleInfo::name() const
{
    return QStringLiteral("module-info");
}

int ActionModuleInfo::parseArgs(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption mdlRootDirOption = addMdlRootDirOption(parser);
    const QCommandLineOption modulePathOption(
        {QStringLiteral("module-path")},
        QObject::tr("MDL Path of the module to get the information (Ex: 'mdl::base' or 'mdl::<builtins>')"),
        QObject::tr("path"), QString());
    parser.addOption(modulePathOption);
    const QCommandLineOption outputDirOption = addOutputDirOption(parser);
    const QCommandLineOption debugOption({QStringLiteral("debug")}, QStringLiteral("Debug mode"));
    parser.addOption(debugOption);

    // Every module is described when none is named: no positional argument is needed.
    if (const int result = parseCommandLine(parser, arguments, HelpRule::Asked); result != Ready)
        return result;

    mdlRootDirs = parser.values(mdlRootDirOption);
    modulePaths = parser.values(modulePathOption);
    outputDir = QDir(parser.value(outputDirOption));
    debug = parser.isSet(debugOption);
    return Ready;
}

void ActionModuleInfo::logParameters(const QString& indent)
{
    logParameterList(logChannel, QStringLiteral("MDL Root Dirs:"), mdlRootDirs, indent);
    logParameterList(logChannel, QStringLiteral("MDL Paths:"), modulePaths, indent);
    logChannel.info(QStringLiteral("Output Dir: %1").arg(outputDir.absolutePath()));
}

} // namespace Vornik
