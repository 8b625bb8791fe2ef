#include "app/ActionArchiveCreate.h"

#include "app/CommandLineOptions.h"
#include "app/ParameterLog.h"
#include "core/Log.h"

#include <QCommandLineParser>
#include <QFile>
#include <QObject>

namespace Vornik {

namespace {
const Zelk::Core::Log::ChannelLogger logChannel("App");
}

QString ActionArchiveCreate::name() const
{
    return QStringLiteral("archive-create");
}

int ActionArchiveCreate::parseArgs(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("src-dir"), QObject::tr("Source directory to create an archive from."),
                                 QString());
    const QCommandLineOption mdlRootDirOption = addMdlRootDirOption(parser);
    const QCommandLineOption manifestOption({QStringLiteral("manifest-entry"), QStringLiteral("me")},
                                            QObject::tr("Manifest Entry (KEY,VALUE)"), QObject::tr("key_value"),
                                            QString());
    parser.addOption(manifestOption);

    if (const int result = parseCommandLine(parser, arguments, HelpRule::AskedOrPositionalMissing); result != Ready)
        return result;

    srcDir = parser.positionalArguments().constFirst();
    mdlRootDirs = parser.values(mdlRootDirOption);
    manifest = readManifest(parser.values(manifestOption));
    if (!QFile::exists(srcDir)) {
        logChannel.error(QStringLiteral("Source Directory not found"));
        return InvalidOption;
    }
    return Ready;
}

QMap<QString, QString> ActionArchiveCreate::readManifest(const QStringList& entries)
{
    QMap<QString, QString> fields;
    for (const QString& entry : entries) {
        const qsizetype comma = entry.indexOf(QLatin1Char(','));
        const QString key = comma < 0 ? QString() : entry.left(comma).trimmed();
        if (key.isEmpty()) {
            logChannel.warning(QStringLiteral("Invalid manifest key definition: '%1'").arg(entry));
            continue;
        }
        fields.insert(key, entry.mid(comma + 1).trimmed());
    }
    return fields;
}

void ActionArchiveCreate::logParameters(const QString& indent)
{
    logChannel.info(indent + QStringLiteral("SrcDirectory: %1").arg(srcDir));
    logParameterList(logChannel, indent + QStringLiteral("MDL Paths:"), mdlRootDirs, indent + indent);
}

} // namespace Vornik
