#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

namespace Vornik {

// Builders of the options that several command lines declare. Each adds the option to
// the parser and returns it so that the caller can read its values after parsing.
QCommandLineOption addMdlRootDirOption(QCommandLineParser& parser);
// An empty description selects the default help text.
QCommandLineOption addOutputDirOption(QCommandLineParser& parser, const QString& description = QString());
QCommandLineOption addQlmAliasOption(QCommandLineParser& parser);
QCommandLineOption addQlmEngineOption(QCommandLineParser& parser, const QString& defaultEngineId);
QCommandLineOption addQlmLibraryOption(QCommandLineParser& parser);
// Hidden from the help: an option for developers.
QCommandLineOption addSdkLibraryOption(QCommandLineParser& parser);

// Writes the parser's help text to standard output as it is.
void printHelp(const QCommandLineParser& parser);

} // namespace Vornik
