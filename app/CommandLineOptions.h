#pragma once
// Builders of the command-line options that several actions declare.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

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

// Whether "help" or "help-all" was given (the program takes no Qt options of its own, so
// both print the same help).
bool isHelpAsked(const QCommandLineParser& parser);
// The parser's help text without "--help-all", which gives the same text.
QString helpTextOf(const QCommandLineParser& parser);
// Writes the parser's help text to standard output; an action's usage line names the action
// ("Usage: vornik archive-create [options] src-dir"). "--help-all" is left out: it gives the
// same text.
void printHelp(const QCommandLineParser& parser, const QString& actionName = QString());
// Writes the short usage of a command line that names no action, and where to find the actions.
void printUsage();
// Writes where to find the actions ("Run 'vornik --help' for the actions").
void printActionsHint();

// The first of the arguments (the program's name aside) whose bytes are not UTF-8, as a log
// line shows it: each byte outside printable ASCII as "\xNN". None when every one is UTF-8.
// Qt takes an argument's bytes as UTF-8 and makes each bad one U+FFFD, so such a file name
// would reach the system as another one: it is refused instead.
[[nodiscard]] std::optional<QString> firstNonUtf8Argument(int argc, const char* const argv[]);

// Where the first positional argument (the action's name) stands in the top-level command
// line, program name first; none without one. Of the top level's options only
// "sdk-library" takes a value; unknown options take none.
[[nodiscard]] std::optional<qsizetype> firstPositionalIndex(const QStringList& arguments);

// An unknown option of the top-level command line as it was typed: the parser names it
// without dashes and reads the letters after one dash as short options, so a name of one
// letter is "-x" unless "--x" was given, and a longer one is "--name".
QString typedTopLevelOption(const QString& name, const QStringList& arguments);

// The names of the options the parser shows in its help, without dashes ("od", "output-dir").
QStringList declaredOptionNames(const QCommandLineParser& parser);

// The faults of a parsed action command line that the parser lets through, one line each:
// a long option typed with one dash ("-od": the parser was set to read such words as long
// options), an unknown option ("--odd", with "did you mean '--od'?" when one of the parser's
// is close), each named as typed; an option whose value is left out, so that it took the
// next option as its value ("--size --od out", also where that option is one of the
// parser's hidden from its help, named in hiddenOptions); a single-valued option given more
// than once with different values.
struct CommandLineSlips
{
    QStringList lines;
    // Whether each option the parser did not know has its line (else the parser's own error
    // text names it).
    bool everyUnknownNamed = true;
};
CommandLineSlips commandLineSlips(const QCommandLineParser& parser, const QStringList& arguments,
                                  const QStringList& hiddenOptions = {});

// The first fault of a folder option's value, as one line; none when there is none. An empty
// path ("--od ''") would be taken as the working folder, and a file given as a folder to
// search ("--mdl-root-dir", "--qlm-library") would be searched for nothing.
[[nodiscard]] std::optional<QString> folderOptionFault(const QCommandLineParser& parser);

} // namespace Vornik
