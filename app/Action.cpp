#include "app/Action.h"

#include "app/AppLog.h"
#include "app/CommandLineOptions.h"
#include "core/log/Log.h"
#include "core/files/SpecialFile.h"

#include <QCommandLineParser>
#include <QFile>

#include <string>

namespace Vornik {

void Action::logParameters(const QString&)
{
}

int Action::parseCommandLine(QCommandLineParser& parser, const QStringList& arguments, HelpRule helpRule) const
{
    addSdkLibraryOption(parser);
    parser.setApplicationDescription(description());
    // "-od" is read as one word, so that it can be named as typed rather than as "o" and "d".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const bool parsed = parser.parse(arguments);
    // The help hides "sdk-library", which the parser takes all the same.
    const CommandLineSlips slips = commandLineSlips(parser, arguments, {QStringLiteral("sdk-library")});
    if (!parsed || !slips.lines.isEmpty()) {
        appLog.error(QStringLiteral("Fail to process arguments"));
        for (const QString& slip : slips.lines)
            appLog.error(slip);
        // A missing value, or an unknown option without a line of its own, in the parser's words.
        if (!parsed && (parser.unknownOptionNames().isEmpty() || !slips.everyUnknownNamed))
            appLog.error(parser.errorText());
        return InvalidOption;
    }
    const bool asked = isHelpAsked(parser);
    const QStringList positional = parser.positionalArguments();
    if (asked) {
        printHelp(parser, name());
        return HelpPrinted;
    }
    if (helpRule == HelpRule::AskedInputRequired && positional.isEmpty()) {
        appLog.error(QStringLiteral("Missing argument <%1>: %2").arg(inputName, inputDescription));
        return InvalidOption;
    }
    // Every action takes one positional argument, but the one whose help is only asked for,
    // which takes none.
    const qsizetype taken = helpRule == HelpRule::Asked ? 0 : 1;
    if (positional.size() > taken) {
        appLog.error(QStringLiteral("Unexpected argument '%1': %2 takes %3")
                         .arg(positional[taken], name(),
                              taken == 0 ? QStringLiteral("no positional argument") : QStringLiteral("one positional argument")));
        return InvalidOption;
    }
    if (const std::optional<QString> fault = folderOptionFault(parser)) {
        appLog.error(*fault);
        return InvalidOption;
    }
    return Ready;
}

void Action::addInputArgument(QCommandLineParser& parser, const QString& argumentName, const QString& description)
{
    inputName = argumentName;
    inputDescription = description;
    parser.addPositionalArgument(argumentName, description, QString());
}

bool Action::isArchiveFileGiven(const QString& path)
{
    if (!QFile::exists(path)) {
        appLog.error(QStringLiteral("MDL Archive file not found '%1'").arg(path));
        return false;
    }
    const std::optional<std::string> kind = Zelk::Core::specialFileKind(QFile::encodeName(path).toStdString());
    if (!kind)
        return true;
    appLog.error(
        QStringLiteral("MDL Archive file '%1' is not read: it is %2").arg(path, QString::fromStdString(*kind)));
    return false;
}

} // namespace Vornik
