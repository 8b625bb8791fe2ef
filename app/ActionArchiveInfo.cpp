#include "app/ActionArchiveInfo.h"

#include "core/Log.h"

#include <QCommandLineParser>
#include <QFile>
#include <QObject>

namespace Vornik {

namespace {
const Zelk::Core::Log::ChannelLogger logChannel("App");
}

QString ActionArchiveInfo::name() const
{
    return QStringLiteral("archive-info");
}

int ActionArchiveInfo::parseArgs(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("mdl-archive"), QObject::tr("MDL Archive file"), QString());

    if (const int result = parseCommandLine(parser, arguments, HelpRule::AskedOrPositionalMissing); result != Ready)
        return result;

    archivePath = parser.positionalArguments().constFirst();
    if (!QFile::exists(archivePath)) {
        logChannel.error(QStringLiteral("MDL Archive file not found"));
        return InvalidOption;
    }
    return Ready;
}

void ActionArchiveInfo::logParameters(const QString& indent)
{
    logChannel.info(indent + QStringLiteral("MDLArchive: %1").arg(archivePath));
}

} // namespace Vornik
