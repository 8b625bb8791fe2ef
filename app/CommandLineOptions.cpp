#include "app/CommandLineOptions.h"

#include <QObject>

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

void printHelp(const QCommandLineParser& parser)
{
    std::cout << parser.helpText().toStdString();
}

} // namespace Vornik
