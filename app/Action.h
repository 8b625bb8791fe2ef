#pragma once
// The base of the program's commands, each chosen by its name on the command line.

#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace Vornik {

class Services;

// One command of the program, chosen by its name on the command line.
class Action
{
public:
    // Results of parseArgs.
    enum ParseResult : int {
        Ready = 0,
        HelpPrinted = 1,
        ParseFailed = 2,
        InvalidOption = 3,
    };

    Action() = default;
    virtual ~Action() = default;
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    virtual QString name() const = 0;
    // One line for the help: what the action does and which files it writes.
    virtual QString description() const = 0;
    // The program's arguments without the action name, the program name first.
    virtual int parseArgs(const QStringList& arguments) = 0;
    // One info line per parameter, each beginning with the indent.
    virtual void logParameters(const QString& indent);
    // Runs the action; false when it failed (the reason is logged).
    [[nodiscard]] virtual bool execute(Services* services) = 0;
    // Whether the action works through the MDL runtime alone: its run then starts nothing
    // else (no render engine, no package services).
    virtual bool usesMdlRuntimeOnly() const { return false; }
    // Whether the action needs no service at all, not even the MDL runtime, when no runtime
    // library is named ("sdk-library"): its run then starts nothing.
    virtual bool needsNoServices() const { return false; }
    // The folder whose files the action writes, all or none (core/files/OutputStage.h): made
    // and staged before execute, its files put in place after a successful one. Empty for an
    // action that writes none this way.
    virtual QString outputFolder() const { return QString(); }
    // Where the stage of that folder is made; empty: in the folder itself.
    virtual QString outputStageParent() const { return QString(); }
    // The lines naming the files of a successful execute, which the run logs once the files are
    // in place: a failed commit never follows a line saying a file was written.
    virtual QStringList placedFileLines() const { return placedLines; }

protected:
    // When parsing stops early and the action's help is printed instead.
    enum class HelpRule {
        // The action takes one input, its positional argument (addInputArgument).
        AskedInputRequired,
        Asked,
    };

    // Parses the arguments with the action's parser, which also learns the top level's
    // "sdk-library" (it may stand before the action name): a parse error (an unknown option,
    // a missing value) is logged naming the option and gives InvalidOption; the help, whose
    // usage line names the action, is printed when asked for and gives HelpPrinted; a missing
    // input is logged as "Missing argument <name>: <description>" and gives InvalidOption; else
    // Ready.
    int parseCommandLine(QCommandLineParser& parser, const QStringList& arguments, HelpRule helpRule) const;
    // Whether the MDL archive given to read is a file there; else logs "MDL Archive file not
    // found '<file>'", or that it is a named pipe or a device, which the reader would wait on.
    // An action that writes notes it as the run's input itself (Zelk::Core::noteRunInput).
    static bool isArchiveFileGiven(const QString& path);
    // Declares the action's one input, the positional argument that names what it reads.
    void addInputArgument(QCommandLineParser& parser, const QString& argumentName, const QString& description);
    // Keeps a line naming a written file for the end of the run (placedFileLines).
    void logWhenPlaced(const QString& line) { placedLines.append(line); }

private:
    QStringList placedLines;
    QString inputName;
    QString inputDescription;
};

} // namespace Vornik
