#include "app/CommandLineOptions.h"

#include <QObject>
#include <QStringList>

#include <iostream>

namespace Vornik {

namespace {

QCommandLineOption addValueOption(QCommandLineParser& parser, const QStringList& names, const QString& description,
                                  const QString& valueName = QObject::tr("path"),
                                  QCommandLineOption::Flags flags = {})
{
    QCommandLineOption option(names, description, valueName, QString());
    option.setFlags(flags);
    parser.addOption(option);
    return option;
}

} // namespace

QCommandLineOption addMdlRootDirOption(QCommandLineParser& parser)
{
    return addValueOption(parser, {QStringLiteral("mdl-root-dir")},
                         QObject::tr("Path to directory that contains MDL files."));
}

QCommandLineOption addOutputDirOption(QCommandLineParser& parser, const QString& description)
{
    return addValueOption(parser, {QStringLiteral("od"), QStringLiteral("output-dir")},
                         description.isEmpty() ? QObject::tr("Output directory where the files will be saved")
                                               : description);
}

QCommandLineOption addQlmAliasOption(QCommandLineParser& parser)
{
    return addValueOption(parser, {QStringLiteral("qlm-alias")},
                         QObject::tr("Add an alias definition. (<alias>://<path>)"));
}

QCommandLineOption addQlmEngineOption(QCommandLineParser& parser, const QString& defaultEngineId)
{
    return addValueOption(parser, {QStringLiteral("qlm-engine")},
                         QObject::tr("Set the QLM engine (default: '%1')").arg(defaultEngineId),
                         QObject::tr("engineId"));
}

QCommandLineOption addQlmLibraryOption(QCommandLineParser& parser)
{
    return addValueOption(parser, {QStringLiteral("qlm-library")}, QObject::tr("The QLM library path"));
}

QCommandLineOption addSdkLibraryOption(QCommandLineParser& parser)
{
    return addValueOption(parser, {QStringLiteral("sdk-library")},
                          QObject::tr("Path to the iRay/MDL SDK shared library to use."), QObject::tr("path"),
                          QCommandLineOption::HiddenFromHelp);
}

bool isHelpAsked(const QCommandLineParser& parser)
{
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
}

void printHelp(const QCommandLineParser& parser, const QString& actionName)
{
    QStringList lines = parser.helpText().split(QLatin1Char('\n'));
    // The "--help-all" line and the lines its text wraps onto.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].trimmed().startsWith(QLatin1String("--help-all ")))
            continue;
        qsizetype end = i + 1;
        while (end < lines.size() && lines[end].startsWith(QLatin1Char(' ')) && !lines[end].trimmed().startsWith(QLatin1Char('-')))
            ++end;
        lines.remove(i, end - i);
        break;
    }
    if (!actionName.isEmpty() && !lines.isEmpty()) {
        const qsizetype options = lines.front().indexOf(QLatin1String(" [options]"));
        if (options > 0)
            lines.front().insert(options, QLatin1Char(' ') + actionName);
    }
    std::cout << lines.join(QLatin1Char('\n')).toStdString();
}

void printUsage()
{
    std::cout << "Usage: vornik <action> [positional argument] [options]\n"
                 "Run 'vornik --help' for the actions\n";
}

} // namespace Vornik
