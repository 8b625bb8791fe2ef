#include "app/ActionArchiveExtract.h"

#include "app/CommandLineOptions.h"
#include "core/Log.h"

#include <QCommandLineParser>
#include <QFile>
#include <QObject>

namespace Vornik {

namespace {
const Zelk::Core::Log::ChannelLogger logChannel("App");
}

QString ActionArchiveExtract::name() const
{
    return QStringLiteral("archive-extract");
}

int ActionArchiveExtract::parseArgs(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("mdl-archive"), QObject::tr("MDL Archive file"), QString());
    const QCommandLineOption outputDirOption =
        addOutputDirOption(parser, QObject::tr("Output directory where the files will be extracted"));

    if (const int result = parseCommandLine(parser, arguments, HelpRule::AskedOrPositionalMissing); result != Ready)
        return result;

    archivePath = parser.positionalArguments().constFirst();
    outputDir = parser.value(outputDirOption);
    if (!QFile::exists(archivePath)) {
        logChannel.error(QStringLiteral("MDL Archive file not found"));
        return InvalidOption;
    }
    return Ready;
}

void ActionArchiveExtract::logParameters(const QString& indent)
{
    logChannel.info(indent + QStringLiteral("MDLArchive: %1").arg(archivePath));
    logChannel.info(indent + QStringLiteral("OutputDir: %1").arg(outputDir));
}

} // namespace Vornik
