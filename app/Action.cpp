#include "app/Action.h"

#include "app/AppLog.h"
#include "app/CommandLineOptions.h"
#include "core/Log.h"

#include <QCommandLineParser>

namespace Vornik {

void Action::logParameters(const QString&)
{
}

int Action::parseCommandLine(QCommandLineParser& parser, const QStringList& arguments, HelpRule helpRule) const
{
    addSdkLibraryOption(parser);
    if (!parser.parse(arguments)) {
        appLog.error(QStringLiteral("Fail to process arguments"));
        appLog.error(parser.errorText());
        // An option the action does not know is named, like any other refused option.
        return InvalidOption;
    }
    const bool asked = isHelpAsked(parser);
    const bool missing = helpRule != HelpRule::Asked && parser.positionalArguments().isEmpty();
    if (asked || missing) {
        printHelp(parser, name());
        return HelpPrinted;
    }
    return Ready;
}

} // namespace Vornik
